/*
 * Builds small inputs for the compiler: a VLESS server, a set of runtime options, and settings
 * that send all traffic through the VPN. optionFields returns the plain fields so that a test can
 * alter one and build its own RuntimeOptions, while options wraps them unchanged.
 */
#pragma once

// Small servers, options and settings shared by the compiler tests.

#include <string>

#include "core/tools/json.h"
#include "service/connect/resolver/resolved_server.h"
#include "service/connect/compiler/runtime_options.h"
#include "service/connect/connection_settings.h"

namespace tovik::test {

// Both arguments are pasted into the JSON text as they are, so neither may hold a quote or a
// backslash.
inline Json vlessOutbound(const std::string& address, const std::string& name = "server") {
  return parseJson(R"({"protocol":"vless","settings":{"vnext":[{"address":")" + address +
                   R"(","port":443,"users":[{"id":"5783a3e7-e373-51cd-8642-c83782b807c5","encryption":"none"}]}]},)"
                   R"("streamSettings":{"network":"tcp","security":"tls"},"tag":")" +
                   name + "\"}");
}

// The tag comes from the id: server(1) is tagged server-1.
inline ResolvedServer server(std::int64_t id, const std::string& address = "203.0.113.7") {
  return ResolvedServer(id, vlessOutbound(address, "server-" + std::to_string(id)), 0);
}

inline RuntimeOptions::Fields optionFields() {
  RuntimeOptions::Fields f;
  f.platform = ConnectionPlatform::windows;
  f.sessionDirectory = "C:/Users/user/AppData/Roaming/Tovik/run";
  f.metricsPort = 20001;
  f.socksPort = 20002;
  f.ipv6 = true;
  f.tunDnsIpv4Address = "172.19.0.2";
  f.tunDnsIpv6Address = "fdfe:dcba:9876::2";
  f.interfaceName = "Ethernet";
  f.logEnabled = false;
  f.logLevel = "warning";
  f.maskAddress = "";
  return f;
}

inline RuntimeOptions options() { return RuntimeOptions(optionFields()); }

inline ConnectionSettings allVpnSettings() {
  ConnectionSettings settings;
  settings.trafficMode = TrafficMode::allVpn;
  return settings;
}

}  // namespace tovik::test
