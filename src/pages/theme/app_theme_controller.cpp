#include "pages/theme/app_theme_controller.h"

#include "pages/theme/brand_palette.h"
#include "pages/theme/zoro_appearance.h"
#include "service/servers/branding/subscription_brand.h"

namespace tovik {

AppThemeController::AppThemeController(QObject* parent) : QObject(parent) { rebuild(); }

void AppThemeController::setBrightness(Brightness brightness) {
  if (brightness == brightness_) return;
  brightness_ = brightness;
  rebuild();
}

void AppThemeController::setWindowWidth(std::optional<double> width) {
  const bool compact = isCompactLayout(width);
  if (compact == compact_) return;
  compact_ = compact;
  rebuild();
}

void AppThemeController::setBrand(const std::optional<QString>& colorProfile, std::optional<std::int64_t> sourceId) {
  auto profile = SubscriptionBrand::readColorProfile(colorProfile);
  if (profile == profile_ && sourceId == sourceId_) return;
  profile_ = std::move(profile);
  sourceId_ = sourceId;
  rebuild();
}

void AppThemeController::rebuild() {
  const BrandPalettes palettes = BrandPalette::resolve(profile_);
  const auto& palette = brightness_ == Brightness::light ? palettes.light : palettes.dark;
  theme_ = AppTheme::material(brightness_, compact_, palette);
  AppTheme::apply(theme_);
  ZoroAppearance::instance().set(profile_, sourceId_);
  emit themeChanged();
}

}  // namespace tovik
