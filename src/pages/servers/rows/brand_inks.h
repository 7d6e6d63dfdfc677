#pragma once

// The colours a provider's brand gives a server row and a subscription card's header, each made
// readable on what it is drawn on: at least 4.5 contrast for texts, 3 for icons and controls.
// Without a brand (or with another subscription's) every colour is the theme's own.

#include <QColor>
#include <optional>

#include "pages/theme/app_palette.h"
#include "pages/theme/zoro_colors.h"

namespace tovik {

struct ServerRowInks {
  QColor background;
  QColor title;
  QColor subtitle;
  QColor chevron;
  bool operator==(const ServerRowInks&) const = default;
};
// highlighted: the row is chosen or carries the connection.
ServerRowInks serverRowInks(const ZoroColors& brand, const AppPalette& palette, bool highlighted);

// A group's row in the server browser: the provider's header colour blended over the row's own
// background (the highlight for the active group), and the header's text roles on it.
struct GroupRowInks {
  QColor background;
  QColor name;
  QColor meta;  // the summary line
  QColor chevron;
  bool operator==(const GroupRowInks&) const = default;
};
GroupRowInks groupRowInks(const ZoroColors& brand, const AppPalette& palette, bool active);

struct GroupHeaderInks {
  std::optional<QColor> panel;  // the provider's header colour
  QColor background;            // what the header's texts and controls are drawn on
  QColor name;
  QColor meta;    // the meta lines and the chevron
  QColor update;  // "Check for updates" and the "Send logs" control
  QColor more;    // "More actions"
  QColor supportIcon;
  QColor websiteIcon;
  QColor logsIcon;  // the "Send logs" chip's icon
  QColor chipLabel;
  bool operator==(const GroupHeaderInks&) const = default;
};
// compact: the controls are the compact ones (the icons' fallback is the muted foreground
// rather than the chips' accent foreground).
GroupHeaderInks groupHeaderInks(const ZoroColors& brand, const AppPalette& palette, bool compact);

// A subscription's "More actions" button on `surface`: the provider's own colour for it, else
// its sub-header button colour, else the muted foreground, readable at 3.
QColor sourceMenuInk(const ZoroColors& brand, const AppPalette& palette, const QColor& surface);

// A group card's header in the servers screens: the provider's header colour over the card, the
// name and the other lines in its header inks, and the test button's icon (on the button's own
// card-coloured face) in its sub-header button colour when it sets one.
struct GroupCardInks {
  std::optional<QColor> panel;  // the header colour over the card
  QColor background;
  QColor name;
  QColor detail;  // the summary and the hint
  std::optional<QColor> testIcon;
  bool operator==(const GroupCardInks&) const = default;
};
GroupCardInks groupCardInks(const ZoroColors& brand, const AppPalette& palette);

}  // namespace tovik
