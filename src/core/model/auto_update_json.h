#pragma once

// The automatic-update settings, kept packed in the preferences. Intervals are in hours.

#include <cstdint>
#include <optional>

#include "core/tools/json.h"

namespace tovik {

struct AutoUpdateJson {
  std::optional<bool> subscriptionEnabled;
  std::optional<std::int64_t> subscriptionInterval;
  std::optional<bool> geoDataEnabled;
  std::optional<std::int64_t> geoDataInterval;

  Json toJson() const;
  static AutoUpdateJson fromJson(const Json& json);
  bool operator==(const AutoUpdateJson&) const = default;
};

}  // namespace tovik
