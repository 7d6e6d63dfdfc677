#pragma once

// The text token and the palette colour of a label's text, in one call.

#include <QWidget>

#include "pages/theme/style_roles.h"

namespace tovik {

inline void setTextRoles(QWidget* widget, TextToken textStyle, ColorRole colorRole) {
  setTextStyleAndColor(widget, textStyle, colorRole);
}

}  // namespace tovik
