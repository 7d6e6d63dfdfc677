/*
 * Turns the resolver settings and the connection's routing rules into one ordered server list for
 * Xray's DNS section. The rules are walked in routing order: groupOf keeps a rule that matches on
 * domains alone and leads to direct or to the proxy, and each kept rule yields servers limited to
 * its domains. Servers for all other names follow the groups, with the fake server ahead of the
 * proxy resolvers. The tag set on a server shows which path its queries belong to.
 */
#include "service/connect/routing/routing_dns.h"

#include <algorithm>
#include <optional>
#include <string>

#include "service/connect/text_tools.h"

namespace tovik {
namespace {

struct DomainGroup {
  bool direct = false;
  std::vector<std::string> domains;
};

bool missingOrEmpty(const std::optional<std::vector<std::string>>& list) { return !list || list->empty(); }

// A rule that also tests an address, port, protocol or the like gives no group, because the name
// in a DNS query cannot show whether that other condition would hold.
std::optional<DomainGroup> groupOf(const XrayRoutingRule& rule, bool directEnabled) {
  if (!missingOrEmpty(rule.ip) || !missingOrEmpty(rule.protocol) || !missingOrEmpty(rule.localOS) ||
      !missingOrEmpty(rule.inboundTag) || rule.port || rule.network || missingOrEmpty(rule.domain)) {
    return std::nullopt;
  }
  DomainGroup group;
  // A rule's outbound tag decides where its traffic goes; a direct rule makes a group only
  // while names may be resolved directly.
  if (rule.outboundTag == "direct") {
    if (!directEnabled) return std::nullopt;
    group.direct = true;
  } else if (rule.balancerTag != "proxy" && rule.outboundTag != "proxy") {
    return std::nullopt;
  }
  // Repeats are dropped while the first-seen order stays: a, b, a becomes a, b.
  for (const auto& domain : *rule.domain) {
    if (std::find(group.domains.begin(), group.domains.end(), domain) == group.domains.end()) {
      group.domains.push_back(domain);
    }
  }
  return group;
}

XrayDnsServer server(std::string address, const char* tag, const std::string& strategy) {
  XrayDnsServer server;
  server.address = std::move(address);
  server.queryStrategy = strategy;
  server.tag = tag;
  return server;
}

}  // namespace

XrayDns RoutingDns::compile(bool fakeDns, const RoutingDnsSettings& settings, const RoutingDnsCompileOptions& options) {
  const std::string strategy = options.ipv6 ? "UseIP" : "UseIPv4";
  const auto proxyResolvers = settings.effectiveProxyResolvers();
  const auto directResolvers = settings.effectiveDirectResolvers();
  std::vector<XrayDnsServer> servers;
  bool anyDirectGroup = false;

  for (const auto& rule : options.rules) {
    const auto group = groupOf(rule, options.directEnabled);
    if (!group) continue;
    anyDirectGroup = anyDirectGroup || group->direct;
    // The fake server goes in ahead of the real resolvers for the same domains. Direct groups get
    // none.
    if (fakeDns && !group->direct) {
      XrayDnsServer fake = server("fakedns", "app-dns-fake", strategy);
      fake.domains = group->domains;
      fake.skipFallback = true;
      servers.push_back(std::move(fake));
    }
    const auto& resolvers = group->direct ? directResolvers : proxyResolvers;
    for (std::size_t i = 0; i < resolvers.size(); ++i) {
      XrayDnsServer entry = server(connect_text::trimmed(resolvers[i].address),
                                   group->direct ? "app-dns-direct" : "app-dns-proxy", strategy);
      entry.domains = group->domains;
      entry.skipFallback = true;
      const bool last = i + 1 == resolvers.size();
      // finalQuery ends the lookup at this server. With two proxy resolvers only the second
      // carries it, so the first can still fail over to it. A direct group may go on to later
      // servers unless sameExitOnly is set.
      if (last && (!group->direct || settings.sameExitOnly)) entry.finalQuery = true;
      servers.push_back(std::move(entry));
    }
  }

  // With no direct group, the direct resolvers are still listed, but an empty domain list matches
  // no name and skipFallback keeps them out of the fallback pass.
  if (options.directEnabled && !anyDirectGroup) {
    for (const auto& resolver : directResolvers) {
      XrayDnsServer entry = server(connect_text::trimmed(resolver.address), "app-dns-direct", strategy);
      entry.domains = std::vector<std::string>{};
      entry.skipFallback = true;
      servers.push_back(std::move(entry));
    }
  }
  if (fakeDns) servers.push_back(server("fakedns", "app-dns-fake", strategy));
  for (const auto& resolver : proxyResolvers) {
    servers.push_back(server(connect_text::trimmed(resolver.address), "app-dns-proxy", strategy));
  }

  XrayDns dns;
  dns.servers = std::move(servers);
  dns.disableCache = settings.disableCache;
  dns.disableFallbackIfMatch = settings.sameExitOnly;
  return dns;
}

}  // namespace tovik
