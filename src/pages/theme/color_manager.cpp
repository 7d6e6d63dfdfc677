/*
 * Holds one theme state for the process; setTheme stores it before signalling, so slots that call
 * tokens() read the new palette.
 */
#include "pages/theme/color_manager.h"

namespace tovik {

ColorManager& ColorManager::instance() {
  static ColorManager* manager = new ColorManager();
  return *manager;
}

void ColorManager::setTheme(Brightness brightness, const std::optional<AppPalette>& palette) {
  brightness_ = brightness;
  palette_ = palette;
  emit changed();
}

const AppPalette& ColorManager::tokens() const {
  if (palette_) return *palette_;
  return brightness_ == Brightness::light ? AppPalette::light() : AppPalette::dark();
}

QColor ColorManager::nodeLatency(const AppPalette& palette, int delay) {
  // Tested first, since a marker such as 9000 would otherwise pass the check for above 1000 and
  // turn hover blue.
  if (delay < 0 || delay == 9000 || delay == 10000 || delay == 11000) return palette.mutedForeground;
  if (delay <= 500) return palette.success;
  if (delay > 1000) return palette.primaryHover;
  return palette.restartingText;
}

}  // namespace tovik
