#pragma once

// The resolver options of a connection: which DNS servers are reached through the proxy and
// which directly, the cache and fallback switches, and what happens to non-address queries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/xray_dns.h"
#include "core/tools/json.h"

namespace tovik {

enum class NonAddressDnsPolicy { proxy, direct, empty };

std::string_view nonAddressDnsPolicyName(NonAddressDnsPolicy policy);
std::string toString(NonAddressDnsPolicy policy);  // "NonAddressDnsPolicy.proxy"

inline constexpr const char* kDefaultDnsResolverAddress = "tcp://8.8.8.8";

struct RoutingDnsResolver {
  std::string address;  // as entered; every form that leaves the record trims it

  Json toJson() const;
  // Refuses addresses that would not leave the machine through a routed path.
  void validate() const;

  bool operator==(const RoutingDnsResolver&) const = default;
};

struct RoutingDnsSettings {
  std::vector<RoutingDnsResolver> proxyResolvers{{kDefaultDnsResolverAddress}};
  std::vector<RoutingDnsResolver> directResolvers{{kDefaultDnsResolverAddress}};
  bool disableCache = false;
  bool sameExitOnly = false;
  NonAddressDnsPolicy nonAddressPolicy = NonAddressDnsPolicy::proxy;

  // An empty list stands for the single default resolver.
  std::vector<RoutingDnsResolver> effectiveProxyResolvers() const;
  std::vector<RoutingDnsResolver> effectiveDirectResolvers() const;

  // Settings form.
  static RoutingDnsSettings fromJson(const Json& json);
  Json toJson() const;

  // The first failing resolver's format error; direct resolvers only when directEnabled.
  void validate(bool directEnabled = true) const;

  // The runtime-relevant view, compared by editors to decide on a reconnect.
  Json effectiveJson(bool directEnabled = true) const;

  // A copy whose first effective direct resolver has the given address.
  RoutingDnsSettings withDirectAddress(const std::string& address) const;

  // Stored document form: the DNS section of a basic custom routing document.
  XrayDns toStoredXrayDns(bool fakeDns) const;
  // Reads such a section back (absent section: none); fails with JsonDiagnostics.
  static RoutingDnsSettings fromXrayDns(const std::optional<XrayDns>& dns);

  bool operator==(const RoutingDnsSettings&) const = default;
};

}  // namespace tovik
