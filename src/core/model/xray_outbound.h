#pragma once

// The few outbounds the engine creates itself (freedom, DNS, blackhole, fragment). Only
// written: outbounds inside a configuration stay JSON objects, since servers arrive as
// arbitrary Xray outbounds.

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct XraySockopt {
  std::optional<std::string> dialerProxy;  // tag of the outbound to dial through
  std::optional<std::string> interface;    // network interface to bind

  Json toJson() const;
  bool operator==(const XraySockopt&) const = default;
};

struct XrayStreamSettings {
  std::optional<XraySockopt> sockopt;
  std::optional<Json> finalmask;  // an object, passed through

  Json toJson() const;
  bool operator==(const XrayStreamSettings&) const = default;
};

struct XrayOutbound {
  std::string tag;
  std::string protocol;
  std::optional<Json> settings;  // an object, passed through
  std::optional<XrayStreamSettings> streamSettings;

  Json toJson() const;
  bool operator==(const XrayOutbound&) const = default;
};

// One rule of a DNS outbound's "rules" array.
struct XrayOutboundDnsRule {
  std::string action;                // "hijack", "direct" or "return"
  std::optional<std::string> qType;  // comma-separated DNS query type numbers, e.g. "1,28"

  Json toJson() const;
  bool operator==(const XrayOutboundDnsRule&) const = default;
};

}  // namespace tovik
