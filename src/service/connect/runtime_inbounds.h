#pragma once

// The fixed inbounds of every compiled configuration.

#include <optional>
#include <string>
#include <vector>

#include "core/model/xray_inbound.h"
#include "service/connect/routing/routing_sniffing_settings.h"

namespace tovik {

struct TunInboundOptions {
  RoutingSniffingSettings sniffing{};
  std::optional<std::vector<std::string>> gateway{};
  std::optional<std::vector<std::string>> dns{};
  std::optional<std::vector<std::string>> autoSystemRoutingTable{};
  std::optional<std::string> autoOutboundsInterface{};
  std::optional<std::vector<std::string>> autoSystemWfpBlockLeak{};
};

// The TUN inbound "tunIn" on 127.0.0.1 without a port.
XrayInbound createTunInbound(bool fakeDns, const TunInboundOptions& options = {});

// The SOCKS inbound "tunIn" used instead of the TUN inbound; the port is decimal text.
XrayInbound createSocksInbound(const std::string& port, bool fakeDns, const RoutingSniffingSettings& sniffing = {});

// The LAN proxy inbound "app-lan-proxy" on all interfaces; the port is written as text.
XrayInbound createLanProxyInbound(int port, bool fakeDns, const RoutingSniffingSettings& sniffing = {});

}  // namespace tovik
