#pragma once

// A provider's per-role colours as screens see them, always passed through the contrast rule.

#include <QColor>
#include <QList>
#include <map>
#include <optional>

#include "service/servers/branding/zoro_color_profile.h"

namespace tovik {

struct ZoroColors {
  std::map<ZoroColorRole, QColor> colors;
  QList<QColor> backgrounds;

  // The colours of a profile (empty without one); texts that are not colours are left out.
  static ZoroColors fromProfile(const std::optional<ZoroColorProfile>& profile);

  std::optional<QColor> operator[](ZoroColorRole role) const;

  // The provider sets at least one role colour or one background colour.
  bool active() const { return !colors.empty() || !backgrounds.isEmpty(); }

  // The colour to paint for `role` on `backgrounds`: `fallback` untouched when the provider has
  // no colour for the role and the surface is not themed; otherwise the provider colour (or the
  // fallback) made readable on the backgrounds, each composed over `underlay` when given.
  QColor ink(ZoroColorRole role, const QColor& fallback, const QList<QColor>& backgrounds, double minimum = 4.5,
             bool themedSurface = false, const std::optional<QColor>& underlay = std::nullopt) const;

  friend bool operator==(const ZoroColors&, const ZoroColors&) = default;
};

}  // namespace tovik
