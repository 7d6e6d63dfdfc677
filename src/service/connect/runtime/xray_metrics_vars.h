#pragma once

// The document the core serves on its metrics port ("/debug/vars"), as far as the application
// reads it. Every member is optional; numbers are accepted as any JSON number and truncated to
// integers; a member of another JSON type fails with a FormatError. toJson uses the same keys
// and leaves absent members out.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct XrayTrafficCounter {
  std::optional<std::int64_t> uplink;
  std::optional<std::int64_t> downlink;

  static XrayTrafficCounter fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const XrayTrafficCounter&) const = default;
};

struct XrayMetricsInboundStats {
  std::optional<XrayTrafficCounter> tunIn;

  static XrayMetricsInboundStats fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const XrayMetricsInboundStats&) const = default;
};

struct XrayMetricsStats {
  std::optional<XrayMetricsInboundStats> inbound;

  static XrayMetricsStats fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const XrayMetricsStats&) const = default;
};

struct XrayMetricsObservation {
  std::optional<bool> alive;
  std::optional<std::int64_t> delay;  // milliseconds
  std::optional<std::string> outboundTag;
  std::optional<std::int64_t> lastTryTime;   // Unix seconds
  std::optional<std::int64_t> lastSeenTime;  // Unix seconds

  static XrayMetricsObservation fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const XrayMetricsObservation&) const = default;
};

struct XrayMetricsVars {
  std::optional<XrayMetricsStats> stats;
  // Outbound tag to its latest probe.
  std::optional<std::map<std::string, XrayMetricsObservation>> observatory;

  static XrayMetricsVars fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const XrayMetricsVars&) const = default;
};

}  // namespace tovik
