#pragma once

// The colours of the connect button: its face (the provider's button colour when it sets one),
// its border, and the inks of its texts, power icon and clock. Every ink is made readable on
// both ends of the face's gradient laid over each of the page's background colours, so that a
// provider's colours cannot leave the button unreadable.

#include <QColor>
#include <QList>

#include "pages/theme/app_palette.h"
#include "pages/theme/zoro_colors.h"

namespace tovik {

struct ConnectButtonInks {
  QColor top;     // the face's gradient, upper right ...
  QColor bottom;  // ... to lower left
  QColor border;
  QColor text;   // status, name and secondary label (4.5)
  QColor power;  // the power icon and the busy indicator (3)
  QColor timer;  // the elapsed clock (4.5)
  bool operator==(const ConnectButtonInks&) const = default;
};

// pageBackgrounds: what the button lies on (the provider's page colours, else the canvas and
// its darkened end); dark: the theme's brightness.
ConnectButtonInks connectButtonInks(const ZoroColors& brand, const AppPalette& palette, bool dark, bool connected,
                                    const QList<QColor>& pageBackgrounds);

// The page's background colours: the provider's, else the canvas fading to its darkened end.
QList<QColor> connectPageBackgrounds(const ZoroColors& brand, const AppPalette& palette);

}  // namespace tovik
