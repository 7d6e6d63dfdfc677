/*
 * Builds a runtime from the inside out: named servers and a balanced configuration go into a
 * compiled connection, and a start request wraps the same configuration text. The metrics port is
 * passed through all the steps, so that the configuration and the request agree on it.
 */
#pragma once

// Runtimes for the tests: a compiled connection over named servers and a start request whose
// core invocation carries the configuration.

#include <string>
#include <vector>

#include "service/connect/runtime/connection_runtime.h"

namespace tovik::test {

inline ResolvedServer namedServer(std::int64_t id, const std::string& tag) {
  return ResolvedServer(id, Json{{"protocol", "vless"}, {"tag", tag}}, 1);
}

// A configuration that balances the entry tags by lowest latency and probes them.
inline std::string balancedConfiguration(const std::vector<std::string>& selector,
                                         const std::vector<std::string>& probed, int metricsPort = 0,
                                         const std::string& strategy = "leastPing") {
  Json balancer = {{"tag", "proxy"}, {"selector", selector}, {"strategy", {{"type", strategy}}}};
  Json config = {{"routing", {{"balancers", Json::array({balancer})}}},
                 {"observatory", {{"subjectSelector", probed}}},
                 {"outbounds", Json::array()}};
  // Each selector tag gets an outbound of its own. A tag that is only in the probed list gets
  // none, so the two lists can differ in a test.
  for (const std::string& tag : selector) config["outbounds"].push_back({{"tag", tag}, {"protocol", "vless"}});
  // Port 0 leaves the metrics section out.
  if (metricsPort > 0) config["metrics"] = {{"listen", "127.0.0.1:" + std::to_string(metricsPort)}};
  return writeJsonCompact(config);
}

inline StartVpnRequest startRequestFor(const std::string& xrayJson, int metricsPort = 10813) {
  StartVpnRequest request;
  TunJson tun;
  tun.tunIPv4 = "198.18.0.1";
  tun.tunDnsIPv4 = "172.19.0.2";
  tun.autoOutboundsInterface = "lo";
  request.tun = tun;
  request.socksPort = "10808";
  request.metricsPort = std::to_string(metricsPort);
  // The configuration is placed as a string inside the invocation, so it is JSON text within JSON
  // and has to be parsed a second time.
  const Json invoke = {{"apiVersion", 3}, {"method", "runXray"}, {"payload", {{"xrayJson", xrayJson}}}};
  request.coreInvokeText = writeJsonCompact(invoke);
  return request;
}

// The default start time is a fixed value, so the runtime does not depend on the clock.
inline ConnectionRuntime balancedRuntime(
    int metricsPort = 10813, RuntimeTime startedAt = RuntimeTime(std::chrono::microseconds(1'700'000'000'123'456))) {
  CompiledConnection compiled;
  compiled.configuration =
      balancedConfiguration({"app-entry-0", "app-entry-1"}, {"app-entry-0", "app-entry-1"}, metricsPort);
  // Two entries for the two app-entry tags above and the entry count of 2 below; change all three
  // together.
  compiled.entries = {namedServer(4, "Tokyo"), namedServer(9, "Oslo")};
  ConnectionConfiguration configuration;
  configuration.connection.smart = SmartRoutingSettings(SmartRoutingSettings::Fields{.entryCount = 2});
  return ConnectionRuntime::create(compiled, configuration, std::nullopt, ConnectionPlatform::linux, std::nullopt,
                                   startRequestFor(compiled.configuration, metricsPort), std::nullopt, startedAt);
}

}  // namespace tovik::test
