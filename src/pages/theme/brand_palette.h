#pragma once

// The palettes of a branded application: derived from the provider's first background colour.

#include <QColor>
#include <QString>
#include <optional>

#include "pages/theme/app_palette.h"
#include "service/servers/branding/zoro_color_profile.h"

namespace tovik {

struct BrandPalettes {
  std::optional<AppPalette> light;  // absent: the built-in light palette
  std::optional<AppPalette> dark;   // absent: the built-in dark palette

  bool isEmpty() const { return !light && !dark; }
  friend bool operator==(const BrandPalettes&, const BrandPalettes&) = default;
};

// The colour of a normalised "#RRGGBBAA" text; nothing for any other text.
std::optional<QColor> parseZoroColor(const QString& text);

class BrandPalette {
 public:
  // Whether a brand colour of this luminance (composed over the light canvas) takes the dark
  // base palette: below 0.5 it does; 0.5 and above keep the light one.
  static bool takesDarkBase(double luminance) { return luminance < 0.5; }

  // The palettes for a profile: the empty pair without a profile, without background colours
  // or when the first background is not a colour; otherwise one derived palette used for both
  // theme modes.
  static BrandPalettes resolve(const std::optional<ZoroColorProfile>& profile);
};

}  // namespace tovik
