#pragma once

// The "policy", "stats", "metrics" and "observatory" sections of an Xray configuration.

#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct XrayPolicySystem {
  std::optional<bool> statsInboundUplink;
  std::optional<bool> statsInboundDownlink;
  std::optional<bool> statsOutboundUplink;
  std::optional<bool> statsOutboundDownlink;

  Json toJson() const;
  static XrayPolicySystem fromJson(const Json& json);
  bool operator==(const XrayPolicySystem&) const = default;
};

struct XrayPolicy {
  std::optional<XrayPolicySystem> system;

  Json toJson() const;
  static XrayPolicy fromJson(const Json& json);
  bool operator==(const XrayPolicy&) const = default;
};

// No members: always written as {}, whatever the object it was read from held.
struct XrayStats {
  Json toJson() const { return Json::object(); }
  static XrayStats fromJson(const Json&) { return {}; }
  bool operator==(const XrayStats&) const = default;
};

struct XrayMetrics {
  std::optional<std::string> listen;  // address and port of the metrics endpoint

  Json toJson() const;
  static XrayMetrics fromJson(const Json& json);
  bool operator==(const XrayMetrics&) const = default;
};

struct XrayObservatory {
  std::optional<std::vector<std::string>> subjectSelector;
  std::optional<std::string> probeURL;
  std::optional<std::string> probeInterval;  // a duration text such as "60s"
  std::optional<bool> enableConcurrency;

  Json toJson() const;
  static XrayObservatory fromJson(const Json& json);
  bool operator==(const XrayObservatory&) const = default;
};

}  // namespace tovik
