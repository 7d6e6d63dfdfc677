#pragma once

// The start file's records: one start of the core with its tunnel settings, ports (as decimal
// text), the core invocation text, runtime metadata and run directory. Keys are written in
// field order and null members are left out; reading treats a missing key as null and fails on
// a member of the wrong JSON type.

#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct OnDemandRule {
  std::optional<std::string> mode;
  std::optional<std::string> interfaceType;
  std::optional<std::vector<std::string>> ssid;

  bool operator==(const OnDemandRule&) const = default;
  Json toJson() const;
  static OnDemandRule fromJson(const Json& json);
};

struct TunJson {
  std::optional<std::string> tunIPv4;
  std::optional<std::string> tunIPv6;
  std::optional<std::string> tunDnsIPv4;
  std::optional<std::string> tunDnsIPv6;
  std::optional<bool> enableDot;
  std::optional<std::string> dnsServerName;
  std::optional<bool> enableIPv6;
  std::optional<std::string> autoOutboundsInterface;
  std::optional<bool> includeAllNetworks;
  std::optional<bool> excludeLocalNetworks;
  std::optional<bool> excludeCellularServices;
  std::optional<bool> excludeAPNs;
  std::optional<bool> excludeDeviceCommunication;
  std::optional<std::vector<std::string>> excludedRoutes;
  std::optional<bool> hideVpnIcon;
  std::optional<bool> onDemandEnabled;
  std::optional<std::vector<OnDemandRule>> onDemandRules;
  std::optional<std::string> perAppVPNMode;
  std::optional<std::vector<std::string>> allowAppList;
  std::optional<std::vector<std::string>> disallowAppList;

  bool operator==(const TunJson&) const = default;
  Json toJson() const;
  static TunJson fromJson(const Json& json);
};

struct StartVpnRequest {
  std::optional<TunJson> tun;
  std::optional<std::string> socksPort;
  std::optional<std::string> metricsPort;
  std::optional<std::string> coreInvokeText;
  std::optional<std::string> snapshotToken;
  std::optional<std::string> metadataJson;
  std::optional<std::string> runDirectory;

  bool operator==(const StartVpnRequest&) const = default;
  Json toJson() const;
  static StartVpnRequest fromJson(const Json& json);
};

}  // namespace tovik
