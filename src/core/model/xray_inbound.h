#pragma once

// Inbounds of an Xray configuration, and the "settings" objects of the tunnel and SOCKS
// inbounds that the engine builds (those two are only written).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct XrayInboundSniffing {
  std::optional<bool> enabled;
  std::optional<bool> routeOnly;
  std::optional<std::vector<std::string>> destOverride;
  std::optional<bool> metadataOnly;

  Json toJson() const;
  static XrayInboundSniffing fromJson(const Json& json);
  bool operator==(const XrayInboundSniffing&) const = default;
};

struct XrayInbound {
  std::optional<std::string> listen;
  std::optional<std::string> port;  // the port number as decimal text; a JSON number fails to read
  std::optional<std::string> protocol;
  std::optional<Json> settings;  // an object, passed through
  std::optional<std::string> tag;
  std::optional<XrayInboundSniffing> sniffing;

  Json toJson() const;
  static XrayInbound fromJson(const Json& json);
  bool operator==(const XrayInbound&) const = default;
};

// The tunnel interface's fixed name and size.
inline constexpr const char* kTunInterfaceName = "VelmoraTun";
inline constexpr std::int64_t kTunMtu = 1500;

struct XrayInboundTunSettings {
  std::optional<std::vector<std::string>> gateway;
  std::optional<std::vector<std::string>> dns;
  std::optional<std::vector<std::string>> autoSystemRoutingTable;
  std::optional<std::string> autoOutboundsInterface;
  std::optional<std::vector<std::string>> autoSystemWfpBlockLeak;

  // "name" and "mtu" first, with their fixed values, then the members that are set.
  Json toJson() const;
  bool operator==(const XrayInboundTunSettings&) const = default;
};

// Always {"auth": "noauth", "udp": true}.
struct XrayInboundSocksSettings {
  Json toJson() const;
};

}  // namespace tovik
