#pragma once

// The colours of a subscription's usage views. Each view lies on a surface (the card, or a
// provider's header colour over it) and, when the provider sets one, on its info colour; every
// text it draws is made readable there, the warning colours included, since a provider's
// colours can leave the theme's own ones unreadable.

#include <QColor>
#include <optional>

#include "pages/theme/app_palette.h"
#include "pages/theme/zoro_colors.h"

namespace tovik {

class PackageAppearance {
 public:
  // brand: the subscription's own colours (empty for another subscription's or none);
  // surface: what the view is drawn on; filled: the view lies on the provider's info colour
  // when it sets one (otherwise on the surface alone).
  PackageAppearance(ZoroColors brand, const AppPalette& palette, const QColor& surface, bool filled = true);

  const ZoroColors& brand() const { return brand_; }
  const AppPalette& palette() const { return palette_; }
  const QColor& surface() const { return surface_; }
  // The provider's info colour laid over the surface, when it sets one.
  const std::optional<QColor>& fill() const { return fill_; }
  // What the texts lie on: the fill, else the surface.
  QColor background() const { return fill_.value_or(surface_); }

  // The provider's info ink (or `fallback`) readable at 4.5 on the background. On a branded
  // surface the theme's fallback is checked too: it may not read on the provider's colours.
  QColor ink(const QColor& fallback) const;
  // The warning text, or black or white where it would not read.
  QColor warning() const;

 private:
  ZoroColors brand_;
  AppPalette palette_;
  QColor surface_;
  std::optional<QColor> fill_;
};

// The usage meter: its line and its bar.
struct UsageMeterInks {
  std::optional<QColor> fill;  // painted behind the meter
  QColor text;
  QColor track;
  QColor bar;
  bool operator==(const UsageMeterInks&) const = default;
};
UsageMeterInks usageMeterInks(const PackageAppearance& appearance, bool warning, bool exhausted);

// The compact row: its background, the traffic pill and gauge, and the two texts.
struct CompactUsageInks {
  QColor row;
  QColor pill;
  QColor gauge;
  QColor traffic;
  QColor expiry;
  bool operator==(const CompactUsageInks&) const = default;
};
CompactUsageInks compactUsageInks(const PackageAppearance& appearance, bool exhausted, bool expiringSoon,
                                  bool gaugeShown);

}  // namespace tovik
