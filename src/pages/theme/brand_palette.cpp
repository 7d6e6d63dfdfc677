/*
 * Parses a provider's colour text and turns it into a palette in two passes. The first composes
 * the colour over the light canvas, giving the luminance that picks the base. The second composes
 * it over that base's own canvas.
 */
#include "pages/theme/brand_palette.h"

#include "pages/theme/color_contrast.h"

namespace tovik {

std::optional<QColor> parseZoroColor(const QString& text) {
  if (text.size() != 9 || !text.startsWith(QLatin1Char('#'))) return std::nullopt;
  bool ok = false;
  const uint value = text.mid(1).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Alpha is the lowest byte: "#FF000080" gives red 255 and alpha 128.
  return QColor(int((value >> 24) & 0xFF), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

BrandPalettes BrandPalette::resolve(const std::optional<ZoroColorProfile>& profile) {
  if (!profile || profile->backgroundColors.isEmpty()) return {};
  const auto brand = parseZoroColor(profile->backgroundColors.front());
  if (!brand) return {};
  const double luminance = relativeLuminance(composeOver(*brand, AppPalette::light().canvas));
  const AppPalette& base = takesDarkBase(luminance) ? AppPalette::dark() : AppPalette::light();
  const AppPalette derived = AppPalette::withCanvas(base, composeOver(*brand, base.canvas));
  return BrandPalettes{derived, derived};
}

}  // namespace tovik
