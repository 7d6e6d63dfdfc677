/*
 * Holds one optional version text that converts to and from JSON and compares by value, absence
 * included.
 */
#pragma once

// Result of xrayVersion.

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct XrayVersionResponse {
  std::optional<std::string> version;

  static XrayVersionResponse fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const XrayVersionResponse&) const = default;
};

}  // namespace tovik
