/*
 * Builds the "dnsOut" outbound and chooses what it dials through: the fixed proxy tag, "direct",
 * or no dialer under the empty policy.
 */
#include "service/connect/routing/routing_dns_forwarding.h"

#include "service/connect/runtime_outbounds.h"

namespace tovik {

RoutingDnsForwarding RoutingDnsForwarding::compile(NonAddressDnsPolicy policy,
                                                   const std::optional<std::string>& fixedProxyTag) {
  constexpr const char* kForwardTag = "app-dns-forward";
  std::optional<std::string> dialer;
  if (policy == NonAddressDnsPolicy::proxy) dialer = fixedProxyTag.value_or(kForwardTag);
  if (policy == NonAddressDnsPolicy::direct) dialer = "direct";

  RoutingDnsForwarding result;
  result.outbounds.push_back(createDnsOutbound(dialer, "dnsOut", policy == NonAddressDnsPolicy::empty).toJson());
  // A dialer names one outbound and cannot name a balancer. The queries therefore go to the
  // loopback, re-enter routing with app-dns-forward as their inbound tag, and the added rule hands
  // them to the "proxy" balancer.
  if (policy == NonAddressDnsPolicy::proxy && !fixedProxyTag) {
    Json loopback = Json::object();
    loopback["tag"] = kForwardTag;
    loopback["protocol"] = "loopback";
    loopback["settings"] = Json{{"inboundTag", kForwardTag}};
    result.outbounds.push_back(std::move(loopback));
    XrayRoutingRule rule;
    rule.inboundTag = std::vector<std::string>{kForwardTag};
    rule.balancerTag = "proxy";
    rule.ruleTag = kForwardTag;
    result.rules.push_back(std::move(rule));
  }
  return result;
}

}  // namespace tovik
