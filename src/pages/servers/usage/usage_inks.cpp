/*
 * Turns a provider's colours and the theme palette into the final colours of the usage views.
 * PackageAppearance first settles the background, which is the info colour laid over the surface
 * or the surface alone, and its ink functions are then checked against that background. The meter
 * and compact functions build on it, working from the back layer to the front, because each
 * layer's colour is the ground the next is composed over and judged on.
 */
#include "pages/servers/usage/usage_inks.h"

#include <array>
#include <span>

#include "pages/theme/color_contrast.h"

namespace tovik {

namespace {

constexpr double kUsageText = 4.5;

bool readable(const QColor& ink, const QColor& background) {
  const std::array<QColor, 1> on{background};
  return contrastScore(ink, on) >= kUsageText;
}

}  // namespace

PackageAppearance::PackageAppearance(ZoroColors brand, const AppPalette& palette, const QColor& surface, bool filled)
    : brand_(std::move(brand)), palette_(palette), surface_(surface) {
  // An info colour may be translucent, so it is flattened onto the surface here; contrast is then
  // measured on the colour that ends up on screen.
  const auto info = brand_[ZoroColorRole::subscriptionInfoBackgroundColor];
  if (info && filled) fill_ = composeOver(*info, surface_);
}

QColor PackageAppearance::ink(const QColor& fallback) const {
  return brand_.ink(ZoroColorRole::subscriptionInfoTextColor, fallback, {background()}, kUsageText, brand_.active());
}

QColor PackageAppearance::warning() const {
  const std::array<QColor, 1> on{background()};
  return readableBrandInk(palette_.restartingText, on, kUsageText);
}

UsageMeterInks usageMeterInks(const PackageAppearance& appearance, bool warning, bool exhausted) {
  const AppPalette& p = appearance.palette();
  UsageMeterInks inks;
  inks.fill = appearance.fill();
  inks.text = warning ? appearance.warning() : appearance.ink(p.mutedForeground);
  // A brand without a traffic colour gets the theme's muted one, laid over whatever the meter lies
  // on.
  const QColor track = appearance.brand()[ZoroColorRole::subscriptionTrafficBackgroundColor].value_or(p.muted);
  inks.track = composeOver(track, appearance.background());
  inks.bar = exhausted ? p.restarting : p.primary;
  return inks;
}

CompactUsageInks compactUsageInks(const PackageAppearance& appearance, bool exhausted, bool expiringSoon,
                                  bool gaugeShown) {
  const AppPalette& p = appearance.palette();
  const ZoroColors& brand = appearance.brand();
  const QColor warning = p.restartingText;
  CompactUsageInks inks;
  // The row: the provider's info colour, else the panel colour; the card where a warning would
  // not read on it.
  inks.row = appearance.fill().value_or(composeOver(p.panel, appearance.surface()));
  if ((exhausted || expiringSoon) && !readable(warning, inks.row)) inks.row = p.card;
  inks.pill = composeOver(brand[ZoroColorRole::subscriptionTrafficBackgroundColor].value_or(p.muted), inks.row);
  // The row has already been settled for the warning text by now, so the pill can fall back to it
  // and blend in.
  if (exhausted && !readable(warning, inks.pill)) inks.pill = inks.row;
  QColor gauge = exhausted ? p.restarting : p.primary;
  // The gauge is a quarter-strength tint over the pill; flattening it gives the colour the traffic
  // text really crosses.
  gauge.setAlphaF(0.25);
  inks.gauge = composeOver(gauge, inks.pill);
  if (exhausted && !readable(warning, inks.gauge)) inks.gauge = inks.pill;
  // The traffic text can straddle the gauge's edge, so its ink must read on both colours, but the
  // gauge counts only when it is drawn.
  QList<QColor> trafficOn{inks.pill};
  if (gaugeShown) trafficOn << inks.gauge;
  // The card the row falls back to is the theme's own, where the warning text always reads.
  const std::array<QColor, 1> row{inks.row};
  const std::array<QColor, 2> pill{inks.pill, inks.gauge};
  inks.traffic = exhausted ? readableBrandInk(warning, std::span(pill.data(), gaugeShown ? 2 : 1), kUsageText)
                           : brand.ink(ZoroColorRole::subscriptionInfoTextColor, p.mutedForeground, trafficOn, kUsageText,
                                       brand.active());
  inks.expiry = expiringSoon ? readableBrandInk(warning, row, kUsageText)
                             : brand.ink(ZoroColorRole::subscriptionInfoTextColor, p.mutedForeground, {inks.row},
                                         kUsageText, brand.active());
  return inks;
}

}  // namespace tovik
