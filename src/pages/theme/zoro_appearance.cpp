/*
 * Keeps one window-wide set of provider colours with the id of the source they belong to, and
 * signals listeners after both have been replaced.
 */
#include "pages/theme/zoro_appearance.h"

#include <array>

#include "pages/theme/color_contrast.h"

namespace tovik {

ZoroAppearance& ZoroAppearance::instance() {
  // Never deleted, so references to it stay valid even while statics are destroyed at exit.
  static ZoroAppearance* appearance = new ZoroAppearance();
  return *appearance;
}

void ZoroAppearance::set(const std::optional<ZoroColorProfile>& profile, std::optional<std::int64_t> sourceId) {
  sourceId_ = sourceId;
  colors_ = ZoroColors::fromProfile(profile);
  emit changed();
}

ZoroColors ZoroAppearance::forSource(std::optional<std::int64_t> sourceId) const {
  // Two absent ids would compare equal, so an absent id is turned away first.
  if (!sourceId || sourceId != sourceId_) return {};
  return colors_;
}

std::optional<QColor> ZoroAppearance::settingsTint(const QColor& surface) const {
  const auto tint = colors_[ZoroColorRole::settingsControlsTintColor];
  if (!tint) return std::nullopt;
  const std::array<QColor, 1> backgrounds{surface};
  return readableBrandInk(*tint, backgrounds, 3);
}

}  // namespace tovik
