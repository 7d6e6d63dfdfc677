#pragma once

// The managed DNS outbound "dnsOut" that the tunnel's port-53 traffic is routed to, and, when
// non-address queries go through the proxy balancer, the loopback that re-enters routing.

#include <optional>
#include <string>
#include <vector>

#include "core/model/xray_routing.h"
#include "core/tools/json.h"
#include "service/connect/routing/routing_dns_settings.h"

namespace tovik {

struct RoutingDnsForwarding {
  std::vector<Json> outbounds;         // outbound objects, in order
  std::vector<XrayRoutingRule> rules;  // in order

  static RoutingDnsForwarding compile(NonAddressDnsPolicy policy,
                                      const std::optional<std::string>& fixedProxyTag = std::nullopt);
};

}  // namespace tovik
