#pragma once

// How the proxy balancer picks among the entry servers, and the observatory that feeds it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/xray_policy.h"
#include "core/model/xray_routing.h"
#include "core/tools/json.h"

namespace tovik {

// Answers with status 204; also the "Google" latency-probe preset.
inline constexpr const char* kDefaultProbeUrl = "https://www.google.com/generate_204";

struct RoutingSelectionCompilation {
  bool leastPing = false;
  XrayBalancer balancer;  // the "proxy" balancer
  XrayObservatory observatory;
};

struct RoutingSelectionSettings {
  std::string type = "roundRobin";
  std::string probeURL = kDefaultProbeUrl;
  std::string probeInterval = "60s";
  bool enableConcurrency = true;

  // Settings form; reading does not validate.
  static RoutingSelectionSettings fromJson(const Json& json);
  Json toJson() const;

  void validate() const;
  Json effectiveJson(int entryCount = 2) const;

  // The balancer over the entry tags: leastPing only with at least two entries; the fallback
  // is the first entry under leastPing, else fallbackTag, else "direct".
  RoutingSelectionCompilation compile(const std::vector<std::string>& entryTags,
                                      const std::optional<std::string>& fallbackTag = std::nullopt) const;

  // Stored document form.
  XrayRouting toStoredRouting() const;
  XrayObservatory toStoredObservatory() const;
  static RoutingSelectionSettings fromXray(const std::optional<XrayObservatory>& observatory,
                                           const std::optional<XrayRouting>& routing);

  // A duration text such as "1m30s" in nanoseconds; none when it does not parse or is not
  // finite.
  static std::optional<double> durationNanoseconds(std::string_view text);

  bool operator==(const RoutingSelectionSettings&) const = default;
};

}  // namespace tovik
