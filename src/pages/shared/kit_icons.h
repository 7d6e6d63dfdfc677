#pragma once

// The one glyph set of the window, drawn with the painter in a palette colour. Every icon a
// control of the window carries comes from here, so that the window looks the same on every
// desktop and in both themes; the desktop's icon theme and the style's stock icons are never used.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "pages/theme/app_palette.h"

namespace tovik {

// `chevron` and `back` point to the right and to the left; callers mirror them for right to
// left by asking for a mirrored icon. One glyph stands for one meaning across the window: a
// new meaning gets its own glyph rather than borrowing the look of another.
enum class KitGlyph {
  close,
  info,
  settings,
  check,
  chevron,
  back,
  network,
  globe,
  shield,
  document,
  folder,
  clipboard,
  save,
  share,
  qrCode,
  help,
  book,
  copy,
  search,
  plus,
  refresh,
  more,
  trash,
  warning,
  error,
  edit,
  eye,
  bolt,
  grip,
  server,
  megaphone,
  moveTo,
  chevronDown,  // opens a list of choices (selects)
  moveUp,
  moveDown,
  sort,       // the order of a list
  reorder,    // arranging a list by hand
  unchosen,   // an option that is not in use (its chosen form is `check`)
  address,    // IP addresses and ranges
  transport,  // network type (TCP, UDP)
  port,
  filter,      // further matching conditions
  device,      // the local operating system
  interface,   // a network interface
  appearance,  // theme and colours
  dns,
  wifi,  // Wi-Fi networks
  minimize,
  maximize,
};

// A square pixmap of `size` logical pixels at the screen's pixel ratio.
QPixmap kitGlyph(KitGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0, bool mirrored = false);

// Icons drawn at whatever size and pixel ratio they are shown, greyed when disabled.
// In a fixed colour:
QIcon kitIcon(KitGlyph glyph, int size, const QColor& color, bool mirrored = false);
// In a role of the theme in force, read each time the icon is drawn (it follows a theme change):
QIcon kitThemeIcon(KitGlyph glyph, QColor AppPalette::*role, bool mirrored = false);
// In the colour of the pen it is painted with (the text colour of the control that draws it);
// the theme's icon colour where there is no painter.
QIcon kitTextIcon(KitGlyph glyph, bool mirrored = false);

// Whether an icon was made by this glyph set (its name starts with this prefix).
inline constexpr const char* kKitIconNamePrefix = "tovik-kit:";
bool isKitIcon(const QIcon& icon);

}  // namespace tovik
