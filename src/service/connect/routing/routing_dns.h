#pragma once

// Compiles the resolver options into the Xray "dns" section: per domain-only routing rule a
// group of servers restricted to its domains, then the catch-all servers.

#include <vector>

#include "core/model/xray_dns.h"
#include "core/model/xray_routing.h"
#include "service/connect/routing/routing_dns_settings.h"

namespace tovik {

struct RoutingDnsCompileOptions {
  std::vector<XrayRoutingRule> rules{};  // the connection's routing rules, in routing order
  bool directEnabled = true;
  bool ipv6 = true;
};

struct RoutingDns {
  static XrayDns compile(bool fakeDns, const RoutingDnsSettings& settings,
                         const RoutingDnsCompileOptions& options = {});
};

}  // namespace tovik
