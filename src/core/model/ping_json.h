#pragma once

// The latency-test settings, kept packed in the preferences.

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct PingJson {
  std::optional<double> timeout;         // probe time-out; any JSON number reads as a real number
  std::optional<std::string> url;        // code of the chosen probe preset
  std::optional<std::string> customUrl;  // the user's own probe address

  Json toJson() const;
  static PingJson fromJson(const Json& json);
  bool operator==(const PingJson&) const = default;
};

}  // namespace tovik
