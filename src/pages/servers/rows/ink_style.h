#pragma once

// A widget's text colour set apart from its theme role: a provider's readable brand ink, or
// none to go back to the role's colour. Only a change restyles the widget.

#include <QColor>
#include <QWidget>
#include <optional>

namespace tovik {

inline void setInk(QWidget* widget, const std::optional<QColor>& ink) {
  const QString sheet = ink ? QStringLiteral("color: %1;").arg(ink->name(QColor::HexArgb)) : QString();
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace tovik
