/*
 * Chooses the colours of server and group rows, headers and cards from a provider's brand and the
 * theme's palette. The row, header and card functions first settle the background, laying the
 * provider's colour over the theme's, and then ask brand.ink() for each ink with a role, a
 * fallback, the surface and a contrast figure. That order matters, because an ink is chosen for
 * the surface it lies on. Nothing is kept between calls.
 */
#include "pages/servers/rows/brand_inks.h"

#include <array>

#include "pages/theme/color_contrast.h"

namespace tovik {

namespace {

// Text is held to a higher figure than chevrons and controls.
constexpr double kText = 4.5;
constexpr double kIcon = 3.0;

}  // namespace

ServerRowInks serverRowInks(const ZoroColors& brand, const AppPalette& p, bool highlighted) {
  ServerRowInks inks;
  const std::optional<QColor> rowColor = brand[ZoroColorRole::serverRowBackgroundColor];
  const std::optional<QColor> selectedColor = brand[ZoroColorRole::selectedServerRowColor];
  if (!brand.active()) {
    inks.background = highlighted ? p.selectedRow : p.card;
  } else if (highlighted) {
    // A chosen row: the provider's own colour, else its row colour moved towards the primary.
    if (selectedColor) {
      // The provider's colour may be translucent; laid over the card it becomes the colour the
      // inks are measured against.
      inks.background = composeOver(*selectedColor, p.card);
    } else if (rowColor) {
      // Moves 12 percent of the way: a channel at 100 with the primary at 200 becomes 112.
      inks.background = lerpColor(composeOver(*rowColor, p.card), p.primary, 0.12);
    } else {
      inks.background = p.selectedRow;
    }
  } else {
    inks.background = rowColor ? composeOver(*rowColor, p.card) : p.card;
  }
  const QList<QColor> on{inks.background};
  const QColor titleFallback = highlighted ? p.primary : p.foreground;
  inks.title = brand.ink(ZoroColorRole::serverRowTitleTextColor, titleFallback, on, kText, bool(rowColor));
  inks.subtitle = brand.ink(ZoroColorRole::serverRowSubTitleTextColor, p.mutedForeground, on, kText, bool(rowColor));
  inks.chevron = brand.ink(ZoroColorRole::serverRowChevronColor, p.mutedForeground, on, kIcon, bool(rowColor));
  return inks;
}

GroupRowInks groupRowInks(const ZoroColors& brand, const AppPalette& p, bool active) {
  GroupRowInks inks;
  // In an active row the panel lies over the selected colour, so a translucent panel still lets
  // the selection show.
  const QColor base = active ? p.selectedRow : p.card;
  const std::optional<QColor> panel = brand[ZoroColorRole::subsHeaderColor];
  inks.background = panel ? composeOver(*panel, base) : base;
  const QList<QColor> on{inks.background};
  const bool themed = panel.has_value();
  inks.name = brand.ink(ZoroColorRole::disclosureHeaderTextColor, p.foreground, on, kText, themed);
  inks.meta = brand.ink(ZoroColorRole::disclosureSubHeaderTextColor, p.mutedForeground, on, kText, themed);
  // Takes the same role as the meta text, but at the icon figure.
  inks.chevron = brand.ink(ZoroColorRole::disclosureSubHeaderTextColor, p.mutedForeground, on, kIcon, themed);
  return inks;
}

GroupHeaderInks groupHeaderInks(const ZoroColors& brand, const AppPalette& p, bool compact) {
  GroupHeaderInks inks;
  // panel keeps the provider's colour as given, while background holds it laid over the card.
  inks.panel = brand[ZoroColorRole::subsHeaderColor];
  inks.background = inks.panel ? composeOver(*inks.panel, p.card) : p.card;
  const QList<QColor> on{inks.background};
  const bool themed = inks.panel.has_value();
  inks.name = brand.ink(ZoroColorRole::disclosureHeaderTextColor, p.foreground, on, kText, themed);
  inks.meta = brand.ink(ZoroColorRole::disclosureSubHeaderTextColor, p.mutedForeground, on, kText, themed);
  // Controls: the provider's button colour or the muted foreground, readable at 3.
  const QColor buttonFallback = brand[ZoroColorRole::subHeaderButtonColor].value_or(p.mutedForeground);
  inks.update = brand.ink(ZoroColorRole::subHeaderButtonColor, p.mutedForeground, on, kIcon, themed);
  // Tries the options colour, then the button colour, then the muted foreground.
  inks.more = brand.ink(ZoroColorRole::additionalOptionsButtonColor, buttonFallback, on, kIcon, themed);
  // The chips lie on the accent colour; the compact controls on the header.
  const QList<QColor> chip{compact ? inks.background : composeOver(p.accent, inks.background)};
  const QColor iconFallback =
      brand[ZoroColorRole::subHeaderButtonColor].value_or(compact ? p.mutedForeground : p.accentForeground);
  // Without a colour of its own the icon takes the button colour, then a theme colour that suits
  // its surface: muted on the compact header, accent foreground on a chip.
  inks.supportIcon = brand.ink(ZoroColorRole::supportIconColor, iconFallback, chip, kIcon, themed);
  inks.websiteIcon = brand.ink(ZoroColorRole::profileWebPageIconColor, iconFallback, chip, kIcon, themed);
  inks.logsIcon = brand.ink(ZoroColorRole::subHeaderButtonColor, compact ? p.mutedForeground : p.accentForeground, chip,
                            kIcon, themed);
  // The chip label: the accent foreground, unless a brand is present and it does not read on
  // the accent; then black or white.
  inks.chipLabel = p.accentForeground;
  if (brand.active()) {
    const std::array<QColor, 1> accent{composeOver(p.accent, inks.background)};
    inks.chipLabel = readableBrandInk(p.accentForeground, accent, kText);
  }
  return inks;
}

QColor sourceMenuInk(const ZoroColors& brand, const AppPalette& p, const QColor& surface) {
  // The same chain as the header's more button, but for a surface the caller names.
  const QColor fallback = brand[ZoroColorRole::subHeaderButtonColor].value_or(p.mutedForeground);
  return brand.ink(ZoroColorRole::additionalOptionsButtonColor, fallback, {surface}, kIcon, brand.active());
}

GroupCardInks groupCardInks(const ZoroColors& brand, const AppPalette& p) {
  GroupCardInks inks;
  // Unlike the header's panel, this one is already laid over the card; it stays empty without a
  // header colour.
  if (const auto header = brand[ZoroColorRole::subsHeaderColor]) inks.panel = composeOver(*header, p.card);
  inks.background = inks.panel.value_or(p.card);
  const QList<QColor> on{inks.background};
  // An active brand counts as themed here even without a header colour.
  const bool themed = brand.active();
  inks.name = brand.ink(ZoroColorRole::disclosureHeaderTextColor, p.foreground, on, kText, themed);
  inks.detail = brand.ink(ZoroColorRole::disclosureSubHeaderTextColor, p.mutedForeground, on, kText, themed);
  // Without a button colour testIcon keeps its default. It is measured on the plain card, not on
  // the header's background.
  if (brand[ZoroColorRole::subHeaderButtonColor]) {
    inks.testIcon = brand.ink(ZoroColorRole::subHeaderButtonColor, p.foreground, {p.card}, kIcon, true);
  }
  return inks;
}

}  // namespace tovik
