/*
 * Parses a profile's colour texts once, then answers lookups by role and picks the ink for a role:
 * either the plain fallback or a colour adjusted by readableBrandInk.
 */
#include "pages/theme/zoro_colors.h"

#include <vector>

#include "pages/theme/brand_palette.h"
#include "pages/theme/color_contrast.h"

namespace tovik {

ZoroColors ZoroColors::fromProfile(const std::optional<ZoroColorProfile>& profile) {
  ZoroColors result;
  if (!profile) return result;
  for (const auto& [role, text] : profile->colors) {
    if (const auto color = parseZoroColor(text)) result.colors.emplace(role, *color);
  }
  for (const QString& text : profile->backgroundColors) {
    // Skipping a bad text moves later colours forward, so positions here need not match the
    // profile's list.
    if (const auto color = parseZoroColor(text)) result.backgrounds.append(*color);
  }
  return result;
}

std::optional<QColor> ZoroColors::operator[](ZoroColorRole role) const {
  const auto found = colors.find(role);
  if (found == colors.end()) return std::nullopt;
  return found->second;
}

QColor ZoroColors::ink(ZoroColorRole role, const QColor& fallback, const QList<QColor>& backgrounds, double minimum,
                       bool themedSurface, const std::optional<QColor>& underlay) const {
  const auto provided = (*this)[role];
  // On a themed surface even the fallback goes through the contrast step, as it was not chosen for
  // those backgrounds.
  if (!provided && !themedSurface) return fallback;
  std::vector<QColor> effective;
  effective.reserve(backgrounds.size());
  for (const QColor& background : backgrounds) {
    effective.push_back(underlay ? composeOver(background, *underlay) : background);
  }
  return readableBrandInk(provided.value_or(fallback), effective, minimum);
}

}  // namespace tovik
