#pragma once

// The "log" section of an Xray configuration.

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct XrayLog {
  std::optional<std::string> access;
  std::optional<std::string> error;
  std::optional<std::string> loglevel;
  std::optional<bool> dnsLog;
  std::optional<std::string> maskAddress;

  Json toJson() const;
  static XrayLog fromJson(const Json& json);
  bool operator==(const XrayLog&) const = default;
};

}  // namespace tovik
