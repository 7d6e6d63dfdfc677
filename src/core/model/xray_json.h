#pragma once

// The root of an Xray configuration. Sections are written in a fixed order whatever order
// they were read in; absent sections are left out; outbounds stay plain JSON objects.

#include <optional>
#include <vector>

#include "core/model/xray_dns.h"
#include "core/model/xray_environment.h"
#include "core/model/xray_inbound.h"
#include "core/model/xray_log.h"
#include "core/model/xray_outbound.h"
#include "core/model/xray_policy.h"
#include "core/model/xray_routing.h"
#include "core/tools/json.h"

namespace tovik {

struct XrayJson {
  std::optional<XrayEnv> env;
  std::optional<XrayGeoData> geodata;
  std::optional<XrayLog> log;
  std::optional<XrayDns> dns;
  std::optional<std::vector<XrayFakeDns>> fakedns;
  std::optional<XrayRouting> routing;
  std::optional<std::vector<XrayInbound>> inbounds;
  std::optional<std::vector<Json>> outbounds;  // each an Xray outbound object, passed through
  std::optional<XrayPolicy> policy;
  std::optional<XrayStats> stats;
  std::optional<XrayMetrics> metrics;
  std::optional<XrayObservatory> observatory;

  Json toJson() const;
  // Fails with a FormatError naming the member on a wrong JSON type; unknown keys are dropped.
  static XrayJson fromJson(const Json& json);
  bool operator==(const XrayJson&) const = default;
};

}  // namespace tovik
