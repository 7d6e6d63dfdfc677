/*
 * Turns brightness, window width and provider branding into one theme and moves the screen to it.
 * The setters reduce their argument to what the look depends on, compare that with the stored
 * value and call rebuild() only on a difference. rebuild() computes the target theme and either
 * applies it at once or starts the transition, whose ticks come back through showFrame(). Both
 * paths keep shown_ equal to the palette last applied, which is how the next change knows where to
 * start.
 */
#include "pages/theme/app_theme_controller.h"

#include "pages/theme/app_motion.h"
#include "pages/theme/brand_palette.h"
#include "pages/theme/zoro_appearance.h"
#include "service/servers/branding/subscription_brand.h"

namespace tovik {

AppThemeController::AppThemeController(Start start, QObject* parent) : QObject(parent) {
  const AppMotion motion = AppMotion::themeChange();
  transition_.setStartValue(0.0);
  transition_.setEndValue(1.0);
  transition_.setDuration(motion.durationMs);
  transition_.setEasingCurve(motion.curve);
  connect(&transition_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { showFrame(value.toDouble()); });
  if (start == Start::applied) rebuild();
}

void AppThemeController::setInputs(const Inputs& inputs) {
  auto profile = SubscriptionBrand::readColorProfile(inputs.colorProfile);
  const bool compact = isCompactLayout(inputs.windowWidth);
  // Evaluated before the members are overwritten, since it compares old with new. The !applied_
  // term makes the first call build the look even when all inputs equal the defaults.
  const bool changed = !applied_ || inputs.brightness != brightness_ || compact != compact_ || !(profile == profile_) ||
                       inputs.sourceId != sourceId_;
  brightness_ = inputs.brightness;
  compact_ = compact;
  profile_ = std::move(profile);
  sourceId_ = inputs.sourceId;
  if (changed) rebuild();
}

void AppThemeController::setBrightness(Brightness brightness) {
  if (brightness == brightness_) return;
  brightness_ = brightness;
  rebuild();
}

void AppThemeController::setWindowWidth(std::optional<double> width) {
  const bool compact = isCompactLayout(width);
  // Only crossing the compact threshold counts: going from 1000 to 900 leaves compact false and
  // restyles nothing.
  if (compact == compact_) return;
  compact_ = compact;
  rebuild();
}

void AppThemeController::setBrand(const std::optional<QString>& colorProfile, std::optional<std::int64_t> sourceId) {
  auto profile = SubscriptionBrand::readColorProfile(colorProfile);
  // Compares parsed profiles, not texts, so two texts that read as the same profile cause no
  // rebuild.
  if (profile == profile_ && sourceId == sourceId_) return;
  profile_ = std::move(profile);
  sourceId_ = sourceId;
  rebuild();
}

void AppThemeController::rebuild() {
  const BrandPalettes palettes = BrandPalette::resolve(profile_);
  const auto& palette = brightness_ == Brightness::light ? palettes.light : palettes.dark;
  theme_ = AppTheme::material(brightness_, compact_, palette);
  // Set before anything is applied or signalled, so code reacting to the new look already finds
  // the new branding there.
  ZoroAppearance::instance().set(profile_, sourceId_);
  // Stopping comes first because the direct path below starts no new transition; a running one
  // would go on painting blends from the old from_ over the theme just applied.
  transition_.stop();
  if (!applied_ || shown_ == theme_.palette) {
    // Nothing to move between (first look, or only the width or the branding flag changed).
    applied_ = true;
    shown_ = theme_.palette;
    AppTheme::apply(theme_);
  } else {
    // A transition that is interrupted continues from the colours on screen.
    from_ = shown_;
    transition_.setCurrentTime(0);
    transition_.start();
    showFrame(0.0);
  }
  // Emitted as the transition starts, not when it ends; theme() already returns the target by
  // then.
  emit themeChanged();
}

void AppThemeController::showFrame(double t) {
  if (t >= 1.0) {
    shown_ = theme_.palette;
    AppTheme::apply(theme_);
    return;
  }
  // Only the palette is blended. The rest of the frame is the new theme, so a changed compact
  // layout takes effect with the first frame.
  AppThemeData frame = theme_;
  frame.palette = AppPalette::lerp(from_, theme_.palette, t);
  shown_ = frame.palette;
  AppTheme::apply(frame);
}

}  // namespace tovik
