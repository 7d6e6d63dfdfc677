#pragma once

// The provider colours in force for the whole window. The root sets them whenever the branding
// changes; screens that honour provider colours read them here and redraw on `changed`.

#include <QObject>
#include <cstdint>
#include <optional>

#include "pages/theme/zoro_colors.h"

namespace tovik {

class ZoroAppearance : public QObject {
  Q_OBJECT

 public:
  static ZoroAppearance& instance();

  // Replaces the appearance; dependants are always told, as a rebuilt appearance is new.
  void set(const std::optional<ZoroColorProfile>& profile, std::optional<std::int64_t> sourceId);

  std::optional<std::int64_t> sourceId() const { return sourceId_; }

  // The provider colours (empty without branding).
  const ZoroColors& of() const { return colors_; }

  // The colours only for the branded subscription's own items; empty for any other source and
  // for an absent source id.
  ZoroColors forSource(std::optional<std::int64_t> sourceId) const;

  // The provider's settings tint made readable for controls on `surface` (minimum 3); absent
  // when the provider sets no tint.
  std::optional<QColor> settingsTint(const QColor& surface) const;

 signals:
  void changed();

 private:
  using QObject::QObject;

  std::optional<std::int64_t> sourceId_;
  ZoroColors colors_;
};

}  // namespace tovik
