/*
 * Fits a complete Xray configuration to the tunnel by editing a copy and returning it.
 * VpnConfigAdapter::adapt ensures a tunnel inbound and a rule that sends its port 53 traffic to a
 * DNS outbound. RemnawaveAdapter::adapt first renames or creates the tunnel inbound and extends
 * the proxy rules to it, then finishes through the former. withDefaultDns supplies resolvers when
 * the configuration names none and routes their queries direct. The pieces are tied together by
 * outbound and inbound tags, so a conflicting use of a reserved tag throws.
 */
#include "service/connect/compiler/vpn_config_adapter.h"

#include <algorithm>
#include <set>

#include "core/errors/errors.h"
#include "service/connect/fake_dns.h"
#include "service/connect/runtime_inbounds.h"
#include "service/connect/runtime_outbounds.h"

namespace tovik {

namespace {

constexpr const char* kTunTag = "tunIn";
constexpr const char* kDnsDirectTag = "app-vpn-dns-direct";
constexpr const char* kDefaultDnsTag = "app-vpn-default-dns";

bool taggedAs(const Json& value, const char* tag) { return value.is_object() && value.value("tag", Json()) == tag; }

// A member that must be a list (or absent); anything else fails the call.
Json listMember(const Json& object, const char* key, bool strict) {
  const auto it = object.find(key);
  if (it == object.end()) return Json::array();
  // Without strict the value is returned whatever its type, so such callers must have checked it
  // first.
  if (!it->is_array() && strict) throw FormatError(std::string(key) + " must be an array");
  return *it;
}

// True when dns or its servers list is absent, or the list is empty. Malformed values give false,
// which leaves them untouched for the core to judge.
bool needsDefaultDns(const Json& configuration) {
  const auto dns = configuration.find("dns");
  if (dns == configuration.end()) return true;
  if (!dns->is_object()) return false;
  const auto servers = dns->find("servers");
  if (servers == dns->end()) return true;
  return servers->is_array() && servers->empty();
}

void checkDefaultDnsInbound(const Json& inbounds) {
  for (const Json& inbound : inbounds) {
    if (taggedAs(inbound, kDefaultDnsTag)) throw FormatError("Default VPN DNS tags are App-managed");
  }
}

bool checkDnsDirect(const Json& outbounds) {
  for (const Json& outbound : outbounds) {
    if (!taggedAs(outbound, kDnsDirectTag)) continue;
    // An outbound of exactly tag and protocol is accepted and reused. One more member, such as
    // settings, makes the size 3 and is refused, because it could change how the DNS traffic
    // leaves.
    if (outbound.size() == 2 && outbound.value("protocol", Json()) == "freedom") return true;
    throw FormatError("The VPN DNS direct outbound is App-managed");
  }
  return false;
}

void ensureDnsDirect(Json& outbounds) {
  if (!checkDnsDirect(outbounds)) outbounds.push_back(createFreedomOutbound(kDnsDirectTag).toJson());
}

std::string tcpUrl(const std::string& address) {
  const bool v6 = address.find(':') != std::string::npos;
  return "tcp://" + (v6 ? "[" + address + "]" : address);
}

// Looks for a rule that already takes port 53 from the tunnel. Number 53 and text "53" both count,
// but "53,853" does not. A missing, null or empty inboundTag is read as covering the tunnel too.
bool routesTunnelDns(const Json& rules) {
  for (const Json& rule : rules) {
    if (!rule.is_object()) continue;
    const auto port = rule.find("port");
    if (port == rule.end()) continue;
    const std::string portText = port->is_string() ? port->get<std::string>() : port->dump();
    if (portText != "53") continue;
    const auto inboundTag = rule.find("inboundTag");
    if (inboundTag == rule.end() || inboundTag->is_null()) return true;
    if (!inboundTag->is_array()) continue;
    if (inboundTag->empty() || std::find(inboundTag->begin(), inboundTag->end(), Json(kTunTag)) != inboundTag->end()) {
      return true;
    }
  }
  return false;
}

// Replaces only the rules; other routing members, such as domainStrategy, are kept.
Json routingWithRules(const Json& configuration, Json rules) {
  Json routing = configuration.value("routing", Json::object());
  routing["rules"] = std::move(rules);
  return routing;
}

}  // namespace

Json VpnConfigAdapter::adapt(const Json& configuration, const std::string& dnsOutboundTag) {
  Json copy = configuration;
  const auto wrong = [&copy](const char* key, bool wantList) {
    const auto it = copy.find(key);
    return it != copy.end() && (wantList ? !it->is_array() : !it->is_object());
  };
  // Malformed sections are returned unchanged here rather than refused, unlike in the other two
  // entry points. The code below relies on these types.
  if (wrong("inbounds", true) || wrong("outbounds", true) || wrong("routing", false)) return copy;
  if (copy.contains("routing") && copy["routing"].contains("rules") && !copy["routing"]["rules"].is_array()) {
    return copy;
  }
  Json inbounds = listMember(copy, "inbounds", false);
  Json outbounds = listMember(copy, "outbounds", false);
  Json rules = copy.contains("routing") ? copy["routing"].value("rules", Json::array()) : Json::array();

  // Refuses conflicts with the tags withDefaultDns would use before anything is added. Only the
  // throw matters; the result is ignored.
  if (needsDefaultDns(copy)) {
    checkDefaultDnsInbound(inbounds);
    checkDnsDirect(outbounds);
  }
  if (std::none_of(inbounds.begin(), inbounds.end(), [](const Json& inbound) { return taggedAs(inbound, kTunTag); })) {
    inbounds.insert(inbounds.begin(), createTunInbound(FakeDns::usedByRaw(copy)).toJson());
  }
  if (!routesTunnelDns(rules)) {
    // Points into the outbounds list, so nothing may be appended while it is in use. The appends
    // below happen only when it is null.
    Json* dnsOutbound = nullptr;
    for (Json& outbound : outbounds) {
      if (outbound.is_object() && outbound.value("protocol", Json()) == "dns") {
        dnsOutbound = &outbound;
        break;
      }
    }
    const bool untagged = !dnsOutbound || !dnsOutbound->contains("tag") || !(*dnsOutbound)["tag"].is_string() ||
                          (*dnsOutbound)["tag"].get<std::string>().empty();
    // The given tag is assigned only when no tagged DNS outbound can be reused, so only then can
    // it collide with an existing one.
    if (untagged) {
      for (const Json& outbound : outbounds) {
        if (taggedAs(outbound, dnsOutboundTag.c_str())) {
          throw FormatError("The " + dnsOutboundTag + " outbound tag is App-managed");
        }
      }
    }
    std::string dnsTag;
    if (!dnsOutbound) {
      // The new DNS outbound refers to the direct outbound by tag, so that one must exist as well.
      ensureDnsDirect(outbounds);
      outbounds.push_back(createDnsOutbound(std::string(kDnsDirectTag), dnsOutboundTag).toJson());
      dnsTag = dnsOutboundTag;
    } else {
      if (untagged) (*dnsOutbound)["tag"] = dnsOutboundTag;
      dnsTag = (*dnsOutbound)["tag"].get<std::string>();
    }
    Json rule = Json::object();
    rule["type"] = "field";
    rule["inboundTag"] = Json::array({kTunTag});
    rule["network"] = "tcp,udp";
    rule["port"] = "53";
    rule["outboundTag"] = dnsTag;
    // Xray takes the first matching rule, so this one must stand ahead of broader rules that would
    // send DNS traffic elsewhere.
    rules.insert(rules.begin(), std::move(rule));
  }
  copy["inbounds"] = std::move(inbounds);
  copy["outbounds"] = std::move(outbounds);
  copy["routing"] = routingWithRules(copy, std::move(rules));
  return copy;
}

Json VpnConfigAdapter::withDefaultDns(const Json& configuration, const std::string& tunDnsIpv4,
                                      const std::optional<std::string>& tunDnsIpv6) {
  Json copy = configuration;
  if (!needsDefaultDns(copy)) return copy;
  // Other dns members, such as hosts, are carried over; only servers is filled in.
  Json dns = copy.value("dns", Json::object());
  Json outbounds = listMember(copy, "outbounds", true);
  const Json inbounds = listMember(copy, "inbounds", true);
  if (copy.contains("routing") && !copy["routing"].is_object()) throw FormatError("routing must be an object");
  Json rules = copy.contains("routing") ? listMember(copy["routing"], "rules", true) : Json::array();
  checkDefaultDnsInbound(inbounds);
  Json servers = Json::array();
  // Both resolvers share one tag, so the single rule below covers their queries.
  servers.push_back(Json{{"address", tcpUrl(tunDnsIpv4)}, {"tag", kDefaultDnsTag}});
  if (tunDnsIpv6) servers.push_back(Json{{"address", tcpUrl(*tunDnsIpv6)}, {"tag", kDefaultDnsTag}});
  dns["servers"] = std::move(servers);
  ensureDnsDirect(outbounds);
  // Xray presents a DNS server's tag as the inbound tag of its queries. Placed first, this rule
  // sends them direct before a later rule can put them into the proxy.
  Json rule = Json::object();
  rule["type"] = "field";
  rule["inboundTag"] = Json::array({kDefaultDnsTag});
  rule["outboundTag"] = kDnsDirectTag;
  rules.insert(rules.begin(), std::move(rule));
  copy["dns"] = std::move(dns);
  copy["outbounds"] = std::move(outbounds);
  copy["routing"] = routingWithRules(copy, std::move(rules));
  return copy;
}

Json RemnawaveAdapter::adapt(const Json& configuration) {
  Json copy = configuration;
  Json inbounds = listMember(copy, "inbounds", true);
  Json outbounds = listMember(copy, "outbounds", true);
  if (copy.contains("routing") && !copy["routing"].is_object()) throw FormatError("routing must be an object");
  Json rules = copy.contains("routing") ? listMember(copy["routing"], "rules", true) : Json::array();

  std::optional<std::size_t> candidate;
  std::optional<std::size_t> proxyInbound;
  std::set<std::string> proxyTags;
  for (std::size_t i = 0; i < inbounds.size(); ++i) {
    const Json& inbound = inbounds[i];
    if (!inbound.is_object()) continue;
    const Json protocol = inbound.value("protocol", Json());
    if (protocol == "tun") {
      // Takes the first tunnel inbound unless a later one already has the expected tag: with tags
      // "a" and "tunIn" the second wins.
      if (!candidate || (!taggedAs(inbounds[*candidate], kTunTag) && taggedAs(inbound, kTunTag))) candidate = i;
    } else if (protocol == "socks" || protocol == "http") {
      if (!proxyInbound) proxyInbound = i;
      const Json tag = inbound.value("tag", Json());
      if (tag.is_string()) proxyTags.insert(tag.get<std::string>());
    }
  }
  std::optional<std::string> oldTag;
  if (candidate) {
    const Json tag = inbounds[*candidate].value("tag", Json());
    if (tag.is_string()) oldTag = tag.get<std::string>();
    inbounds[*candidate]["tag"] = kTunTag;
  } else {
    Json tun = createTunInbound(FakeDns::usedByRaw(copy)).toJson();
    if (proxyInbound && inbounds[*proxyInbound].contains("sniffing")) {
      // The tunnel takes over the sniffing of the first socks or http inbound, so rules that
      // depend on sniffed domains see the same information.
      tun["sniffing"] = inbounds[*proxyInbound]["sniffing"];
    }
    inbounds.insert(inbounds.begin(), std::move(tun));
  }
  // Makes rules written for the old tunnel tag or a local proxy apply to the tunnel. With old tag
  // "tun0" and proxy "socks", ["tun0","tunIn"] becomes ["tunIn"] and ["socks"] becomes
  // ["socks","tunIn"]. Rules without an inboundTag list are left alone.
  for (Json& rule : rules) {
    if (!rule.is_object() || !rule.contains("inboundTag") || !rule["inboundTag"].is_array()) continue;
    const Json before = rule["inboundTag"];
    Json tags = Json::array();
    bool hasTun = false;
    bool proxied = false;
    for (const Json& tag : before) {
      Json value = tag;
      if (tag.is_string() && oldTag && tag.get<std::string>() == *oldTag) value = kTunTag;
      if (tag.is_string() && proxyTags.count(tag.get<std::string>())) proxied = true;
      if (value == kTunTag) {
        if (hasTun) continue;
        hasTun = true;
      }
      tags.push_back(std::move(value));
    }
    if (proxied && !hasTun) tags.push_back(kTunTag);
    rule["inboundTag"] = std::move(tags);
  }
  const auto hasOutbound = [&outbounds](const char* tag) {
    return std::any_of(outbounds.begin(), outbounds.end(), [tag](const Json& o) { return taggedAs(o, tag); });
  };
  // Rules can name these two tags, so both must exist; an existing outbound is kept whatever its
  // protocol. Appending leaves the first outbound, Xray's default, in place.
  if (!hasOutbound("direct")) outbounds.push_back(Json{{"tag", "direct"}, {"protocol", "freedom"}});
  if (!hasOutbound("block")) outbounds.push_back(Json{{"tag", "block"}, {"protocol", "blackhole"}});
  copy["inbounds"] = std::move(inbounds);
  copy["outbounds"] = std::move(outbounds);
  copy["routing"] = routingWithRules(copy, std::move(rules));
  // The tunnel inbound now has the expected tag, so this call adds no second one and mainly
  // completes the DNS part.
  return VpnConfigAdapter::adapt(copy, "app-remna-dns");
}

}  // namespace tovik
