#pragma once

// Checks of a shown window as a newcomer meets it: where Tab goes, which icons its buttons
// carry, and whether any text is cut off.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_icons.h"

namespace tovik::test {

// How a control is named in a test's table: its object name, else its accessible name, else
// its class.
inline QString controlName(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName();
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
    return button->text();
  return QString::fromLatin1(w->metaObject()->className());
}

// The controls inside `root` that Tab visits, in order, by the rules Qt's focus chain follows
// (tab focus, visible, enabled, no focus proxy).
inline QStringList tabOrder(QWidget* root) {
  QStringList order;
  QWidget* top = root->window();
  for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
    if (!root->isAncestorOf(w) && w != root) continue;
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isVisible() || !w->isEnabled() || w->focusProxy()) {
      continue;
    }
    order << controlName(w);
  }
  return order;
}

// The buttons inside `root` whose icon is not drawn from the kit's glyph set.
inline QStringList foreignIcons(QWidget* root) {
  QStringList foreign;
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    QIcon icon = button->icon();
    if (auto* progress = qobject_cast<IconProgressButton*>(button)) icon = progress->buttonIcon();
    if (icon.isNull()) continue;
    if (!isKitIcon(icon)) foreign << controlName(button) + QStringLiteral(" (") + icon.name() + QLatin1Char(')');
  }
  return foreign;
}

// The visible labels inside `root` whose text needs more room than they were given.
inline QStringList clippedLabels(QWidget* root) {
  QStringList clipped;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const QString name = controlName(label) + QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height())
        clipped << name + QStringLiteral(": %1 high, needs %2").arg(label->height()).arg(needed);
    } else {
      const QSize needed = label->minimumSizeHint();
      if (needed.width() > label->width() || needed.height() > label->height()) {
        clipped << name + QStringLiteral(": %1x%2, needs %3x%4")
                              .arg(label->width())
                              .arg(label->height())
                              .arg(needed.width())
                              .arg(needed.height());
      }
    }
  }
  return clipped;
}

}  // namespace tovik::test
