#pragma once

// The text style and colour role of a label, in the theme's terms (the style sheet draws them).

#include <QLabel>

namespace tovik {

inline void setTextRoles(QWidget* widget, const char* textStyle, const char* colorRole) {
  widget->setProperty("textStyle", QString::fromLatin1(textStyle));
  widget->setProperty("colorRole", QString::fromLatin1(colorRole));
}

}  // namespace tovik
