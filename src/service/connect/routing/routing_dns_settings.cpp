/*
 * Converts the resolver options between three shapes: the settings JSON, the reduced JSON that is
 * compared for changes, and the DNS section of a stored routing document. Reading the settings
 * JSON checks types and the policy name, while addresses are judged separately by validate. In the
 * stored document a server's tag tells which list it belongs to, so toStoredXrayDns and
 * fromXrayDns must agree on the three tags. Output goes through the effective lists, so an empty
 * list is written as the default resolver.
 */
#include "service/connect/routing/routing_dns_settings.h"

#include <QUrl>
#include <algorithm>
#include <array>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"
#include "service/connect/ip_literal.h"
#include "service/connect/text_tools.h"

namespace tovik {
namespace {

// The order must follow the NonAddressDnsPolicy enumerators, because names are looked up by
// enumerator value and fromJson casts the matching index back to the enum.
constexpr std::array<std::string_view, 3> kPolicyNames = {"proxy", "direct", "empty"};

constexpr const char* kProxyTag = "app-dns-proxy";
constexpr const char* kDirectTag = "app-dns-direct";
constexpr const char* kFakeTag = "app-dns-fake";

// An absent list gives the default resolver, but an empty array is returned empty and gets its
// default later, in effective. One malformed entry fails the whole read.
std::vector<RoutingDnsResolver> readResolvers(const Json& json, const char* key) {
  const auto list = json_fields::optArray(json, key);
  if (!list) return {{kDefaultDnsResolverAddress}};
  std::vector<RoutingDnsResolver> resolvers;
  for (const Json& entry : *list) {
    if (!entry.is_object()) json_fields::wrongType(key, "a list of resolver objects");
    const Json* address = json_fields::member(entry, "address");
    if (!address || !address->is_string()) json_fields::wrongType("address", "a string");
    resolvers.push_back({address->get<std::string>()});
  }
  return resolvers;
}

Json resolverList(const std::vector<RoutingDnsResolver>& resolvers) {
  Json list = Json::array();
  for (const auto& resolver : resolvers) list.push_back(resolver.toJson());
  return list;
}

std::vector<RoutingDnsResolver> effective(const std::vector<RoutingDnsResolver>& resolvers) {
  if (resolvers.empty()) return {{kDefaultDnsResolverAddress}};
  return resolvers;
}

[[noreturn]] void diagnostic(const std::string& message, JsonPath path) {
  throw JsonDiagnostic(message, std::nullopt, std::move(path));
}

}  // namespace

std::string_view nonAddressDnsPolicyName(NonAddressDnsPolicy policy) {
  return kPolicyNames[static_cast<std::size_t>(policy)];
}

std::string toString(NonAddressDnsPolicy policy) {
  return "NonAddressDnsPolicy." + std::string(nonAddressDnsPolicyName(policy));
}

Json RoutingDnsResolver::toJson() const {
  Json json = Json::object();
  json["address"] = connect_text::trimmed(address);
  return json;
}

void RoutingDnsResolver::validate() const {
  const std::string trimmedAddress = connect_text::trimmed(address);
  if (trimmedAddress.empty()) throw FormatError("DNS address is invalid");
  const std::string text = connect_text::lowered(trimmedAddress);
  const QUrl uri(connect_text::toQString(text), QUrl::StrictMode);
  std::optional<IpLiteral> literal = IpLiteral::parse(text);
  const std::string host = uri.isValid() ? uri.host().toStdString() : std::string();
  if (!literal && !host.empty()) literal = IpLiteral::parse(host);
  const std::string scheme = uri.isValid() ? uri.scheme().toStdString() : std::string();
  // Catches schemes such as "https+local", which Xray sends out without passing its routing. The
  // length test keeps size() - 6 from wrapping on short schemes like "tcp".
  const bool localScheme = scheme.size() >= 6 && scheme.compare(scheme.size() - 6, 6, "+local") == 0;
  if (text == "localhost" || text == "fakedns" || localScheme || host == "localhost" ||
      (literal && literal->isLoopback())) {
    throw FormatError("Ordinary DNS resolvers must use routed remote addresses");
  }
}

std::vector<RoutingDnsResolver> RoutingDnsSettings::effectiveProxyResolvers() const {
  return effective(proxyResolvers);
}

std::vector<RoutingDnsResolver> RoutingDnsSettings::effectiveDirectResolvers() const {
  return effective(directResolvers);
}

RoutingDnsSettings RoutingDnsSettings::fromJson(const Json& json) {
  RoutingDnsSettings settings;
  settings.proxyResolvers = readResolvers(json, "proxyResolvers");
  settings.directResolvers = readResolvers(json, "directResolvers");
  settings.disableCache = json_fields::optBool(json, "disableCache").value_or(false);
  settings.sameExitOnly = json_fields::optBool(json, "sameExitOnly").value_or(false);
  const auto policy = json_fields::optString(json, "nonAddressPolicy").value_or("proxy");
  bool known = false;
  for (std::size_t i = 0; i < kPolicyNames.size(); ++i) {
    // The index of the matching name becomes the enum value, so "direct" at index 1 gives
    // NonAddressDnsPolicy::direct.
    if (kPolicyNames[i] == policy) {
      settings.nonAddressPolicy = static_cast<NonAddressDnsPolicy>(i);
      known = true;
    }
  }
  if (!known) throw FormatError("Unsupported non-address DNS policy");
  return settings;
}

Json RoutingDnsSettings::toJson() const {
  Json json = Json::object();
  json["proxyResolvers"] = resolverList(effectiveProxyResolvers());
  json["directResolvers"] = resolverList(effectiveDirectResolvers());
  json["disableCache"] = disableCache;
  json["sameExitOnly"] = sameExitOnly;
  json["nonAddressPolicy"] = std::string(nonAddressDnsPolicyName(nonAddressPolicy));
  return json;
}

void RoutingDnsSettings::validate(bool directEnabled) const {
  for (const auto& resolver : effectiveProxyResolvers()) resolver.validate();
  // With direct resolving off, a bad direct address does not block the settings.
  if (!directEnabled) return;
  for (const auto& resolver : effectiveDirectResolvers()) resolver.validate();
}

Json RoutingDnsSettings::effectiveJson(bool directEnabled) const {
  Json json = Json::object();
  json["proxyResolvers"] = resolverList(effectiveProxyResolvers());
  // Leaving the list out while direct resolving is off means that an edit to it does not change
  // the compared view.
  if (directEnabled) json["directResolvers"] = resolverList(effectiveDirectResolvers());
  json["disableCache"] = disableCache;
  json["sameExitOnly"] = sameExitOnly;
  json["nonAddressPolicy"] = std::string(nonAddressDnsPolicyName(nonAddressPolicy));
  return json;
}

RoutingDnsSettings RoutingDnsSettings::withDirectAddress(const std::string& address) const {
  RoutingDnsSettings copy = *this;
  // Starting from the effective list guarantees at least one element, so front() is valid even
  // when the stored list is empty. Resolvers after the first are kept.
  copy.directResolvers = effectiveDirectResolvers();
  copy.directResolvers.front().address = address;
  return copy;
}

// Sets just address and tag on each server, since fromXrayDns refuses servers with matching
// fields. nonAddressPolicy has no place in this section, so a caller that needs it must carry it
// separately.
XrayDns RoutingDnsSettings::toStoredXrayDns(bool fakeDns) const {
  std::vector<XrayDnsServer> servers;
  const auto add = [&servers](std::string address, const char* tag) {
    XrayDnsServer server;
    server.address = std::move(address);
    server.tag = tag;
    servers.push_back(std::move(server));
  };
  for (const auto& resolver : effectiveProxyResolvers()) add(connect_text::trimmed(resolver.address), kProxyTag);
  for (const auto& resolver : effectiveDirectResolvers()) add(connect_text::trimmed(resolver.address), kDirectTag);
  if (fakeDns) add("fakedns", kFakeTag);
  XrayDns dns;
  dns.servers = std::move(servers);
  dns.disableCache = disableCache;
  dns.disableFallbackIfMatch = sameExitOnly;
  return dns;
}

RoutingDnsSettings RoutingDnsSettings::fromXrayDns(const std::optional<XrayDns>& dns) {
  RoutingDnsSettings settings;
  // The default entries are removed so that they do not mix with the servers read below. For an
  // absent section both lists stay empty, which the effective getters turn into the default
  // resolver.
  settings.proxyResolvers.clear();
  settings.directResolvers.clear();
  if (!dns) return settings;
  if (!dns->servers || dns->servers->empty()) {
    diagnostic("Custom DNS requires a nonempty servers array", {"dns", "servers"});
  }
  if (dns->disableFallback) diagnostic("Custom DNS uses the same-exit fallback option", {"dns", "disableFallback"});
  const auto& servers = *dns->servers;
  // Markers are counted by tag before the loop, so a second one fails before any single server is
  // examined.
  const auto fakeMarkers =
      std::count_if(servers.begin(), servers.end(), [](const XrayDnsServer& server) { return server.tag == kFakeTag; });
  if (fakeMarkers > 1) diagnostic("Custom DNS supports one FakeDNS marker", {"dns", "servers"});

  for (std::size_t i = 0; i < servers.size(); ++i) {
    const XrayDnsServer& server = servers[i];
    // The position goes into the error path, so a bad tag on the second server is reported at dns,
    // servers, 1, tag.
    const auto index = static_cast<std::int64_t>(i);
    const std::string tag = server.tag.value_or("");
    if (tag != kProxyTag && tag != kDirectTag && tag != kFakeTag) {
      diagnostic("Unsupported Custom DNS server tag", {"dns", "servers", index, "tag"});
    }
    // Presence is what counts for the domain list: even an empty one is refused.
    if (!server.address || server.domains || server.skipFallback || server.queryStrategy || server.finalQuery) {
      diagnostic("Custom DNS servers cannot contain runtime matching fields", {"dns", "servers", index});
    }
    // Tag and address have to agree in both directions: the fake tag needs the address "fakedns"
    // in any letter case, and that address is refused under the proxy and direct tags. The marker
    // itself is skipped, as these settings hold no fake DNS switch.
    const bool fake = connect_text::equalsIgnoringCase(*server.address, "fakedns");
    if (tag == kFakeTag) {
      if (!fake) diagnostic("Custom FakeDNS marker must contain only tag and address", {"dns", "servers", index});
      continue;
    }
    if (fake) diagnostic("FakeDNS requires the app-dns-fake tag", {"dns", "servers", index, "address"});
    (tag == kProxyTag ? settings.proxyResolvers : settings.directResolvers).push_back({*server.address});
  }
  settings.disableCache = dns->disableCache.value_or(false);
  settings.sameExitOnly = dns->disableFallbackIfMatch.value_or(false);
  return settings;
}

}  // namespace tovik
