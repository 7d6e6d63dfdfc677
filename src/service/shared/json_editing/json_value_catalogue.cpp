/*
 * Turns a JSON path into a member name and its enclosing object, then picks the strings to offer
 * from that name, the object's position and sometimes sibling values read from the shape. values()
 * is one ordered chain of tests in which the first branch to return wins, so a narrower case must
 * stand before a broader one with the same name. The helpers return nullopt to let the chain go
 * on. geodataType() recognises domain and IP fields, and values() uses it to choose between the
 * two suggestion lists passed in. The editor kind changes many of the answers.
 */
#include "service/shared/json_editing/json_value_catalogue.h"

#include "service/shared/json_editing/json_path_pattern.h"
#include "service/shared/json_editing/json_path_predicates.h"

namespace tovik::json_catalogue {

using namespace json_paths;
using Kind = JsonEditorKind;

namespace {

// Shared by domainStrategy and targetStrategy in values(), so a change here alters both; the
// domainStrategy directly under routing has its own lists.
const QStringList kStrategies{"AsIs",    "UseIP",     "UseIPv4",   "UseIPv6",     "UseIPv4v6",  "UseIPv6v4",
                              "ForceIP", "ForceIPv4", "ForceIPv6", "ForceIPv4v6", "ForceIPv6v4"};

// The member that holds the value (the array member for an element), its key and its object.
struct Member {
  JsonPath member;
  // Stays empty when lastKey() finds no key, so comparisons with a named field fail.
  QString name;
  JsonPath object;
  // Both callers return early when this is false, before they look at the name or the object.
  bool valid = false;
};

// Lets an array and its elements share one set of rules. For routing.rules[0].domain[2] the member
// is routing.rules[0].domain, the name is domain and the object is routing.rules[0]; the path
// without [2] gives the same result. Only one trailing index is removed, and a path with nothing
// left stays invalid.
Member memberOf(const JsonPath& path) {
  Member m;
  m.member = (!path.empty() && std::holds_alternative<std::int64_t>(path.back())) ? dropLast(path) : path;
  if (m.member.empty()) return m;
  if (const auto* key = lastKey(m.member)) m.name = QString::fromStdString(*key);
  m.object = dropLast(m.member);
  m.valid = true;
  return m;
}

// Keeps the order of the tags and does not merge duplicates.
QStringList onlyPublic(const QStringList& tags) {
  QStringList result;
  for (const QString& tag : tags) {
    if (publicTag(tag)) result << tag;
  }
  return result;
}

std::optional<QStringList> maskValues(const Member& m, const JsonPath& path, Kind kind, const JsonShape& shape) {
  if (m.name == "type" && maskElementPath(m.object, kind, "tcp")) return QStringList{"fragment"};
  if (m.name == "packets" && maskType(m.object, shape, kind, "tcp") == QStringLiteral("fragment")) {
    return QStringList{"tlshello"};
  }
  if (m.name == "type" && maskElementPath(m.object, kind, "udp")) return QStringList{"noise", "xdns", "udphop"};
  // Two elements come off the object path, the index and the noise key: for a path ending in
  // settings.noise[3], udpMaskType() receives the one ending in settings.
  if (m.name == "type" && endsWith(m.object, "noise[*]") &&
      udpMaskType(dropLast(m.object, 2), shape, kind) == QStringLiteral("noise")) {
    return QStringList{"array", "str", "hex", "base64", "exp"};
  }
  (void)path;
  return std::nullopt;
}

// values() asks for these vocabularies only outside the routing kinds.
std::optional<QStringList> transportValues(const Member& m, Kind kind, const JsonShape& shape) {
  if (m.name == "service" && streamSettingsChildPath(m.object, kind, "xdriveSettings")) {
    return QStringList{"local", "google-drive", "template", "s3"};
  }
  // The auth object sits one level below the template, so its own key is dropped before the
  // template test.
  if (m.name == "type" && lastIs(m.object, "auth") && xdriveTemplatePath(dropLast(m.object), kind)) {
    return QStringList{"none", "static", "oauth2", "basic"};
  }
  if ((m.name == "method" || m.name == "hrefMethod") && xdriveTemplateOperationPath(m.object, kind)) {
    return QStringList{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
  }
  if (m.name == "alpn" && tlsSettingsPath(m.object, kind, shape)) return QStringList{"h2", "http/1.1", "h3"};
  // A name other than these two falls through to the remaining tests instead of ending in an empty
  // list.
  if (quicSettingsPath(m.object, kind, shape)) {
    if (m.name == "congestion") return QStringList{"reno", "bbr", "brutal", "force-brutal"};
    if (m.name == "bbrProfile") return QStringList{"conservative", "standard", "aggressive"};
  }
  if (m.name == "type" && endsWith(m.object, "hysteriaSettings.masquerade") &&
      streamSettingsPath(dropLast(m.object, 2), kind)) {
    return QStringList{"file", "proxy", "string"};
  }
  return std::nullopt;
}

}  // namespace

// The prefixes are case-sensitive and proxy must match as a whole: app-exit-1 and proxy are
// refused, while proxy-2 passes.
bool publicTag(const QString& tag) {
  return !tag.startsWith(QStringLiteral("app-entry-")) && !tag.startsWith(QStringLiteral("app-exit-")) &&
         tag != QStringLiteral("proxy");
}

std::optional<QString> geodataType(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind) {
  const Member m = memberOf(path);
  if (!m.valid) return std::nullopt;
  const bool rule = matches(m.object, "routing.rules[*]");
  if (m.name == "domain" && (rule || isDnsRule(m.object, shape))) return QStringLiteral("domain");
  if (m.name == "domains" && matches(m.object, "dns.servers[*]")) return QStringLiteral("domain");
  if (m.name == "domainsExcluded" && matches(m.object, "inbounds[*].sniffing")) return QStringLiteral("domain");
  // Freedom rules count for ip but not for domain, and DNS rules for domain but not for ip;
  // routing rules count for both.
  if (m.name == "ip" && (rule || isFreedomRule(m.object, shape, kind))) return QStringLiteral("ip");
  if ((m.name == "localIP" || m.name == "sourceIP") && rule) return QStringLiteral("ip");
  if ((m.name == "expectIPs" || m.name == "expectedIPs" || m.name == "unexpectedIPs") &&
      matches(m.object, "dns.servers[*]")) {
    return QStringLiteral("ip");
  }
  if (m.name == "ipsExcluded" && matches(m.object, "inbounds[*].sniffing")) return QStringLiteral("ip");
  return std::nullopt;
}

// Lists come back whole: nothing here filters by text already typed or leaves out values the array
// already holds.
QStringList values(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape,
                   const QStringList& domainSuggestions, const QStringList& ipSuggestions) {
  const Member m = memberOf(path);
  if (!m.valid) return {};
  const bool custom = kind == Kind::customRouting;
  const bool advanced = kind == Kind::advancedRouting;
  const bool routing = isRoutingKind(kind);
  const bool rule = matches(m.object, "routing.rules[*]");
  const bool dnsRule = isDnsRule(m.object, shape);
  const QString& name = m.name;

  if (name == "tag" && routing) {
    if (matches(m.object, "routing.balancers[*]")) return {"proxy"};
    if (custom && matches(m.object, "inbounds[*]")) return {"tunIn"};
  }
  // Must stay ahead of the next test, which also names fallbackTag; only the non-routing kinds get
  // outbound tags for it.
  if (name == "fallbackTag" && routing) return {};
  if (name == "outboundTag" || name == "dialerProxy" || name == "fallbackTag") {
    QStringList result;
    if (routing)
      result << "direct"
             << "block";
    // With outbound tags proxy, app-exit-1 and my-exit, advancedRouting adds only my-exit,
    // customRouting adds none of them, and a non-routing kind gets all three.
    if (!custom) result << (advanced ? onlyPublic(shape.tags("outbounds")) : shape.tags("outbounds"));
    return result;
  }
  // The routing kinds get the same single tag that the balancer branch above offers, so the
  // reference and the definition must change together.
  if (name == "balancerTag") return routing ? QStringList{"proxy"} : shape.tags("balancers");
  if (name == "inboundTag") {
    QStringList result;
    for (const QString& tag : shape.tags("inbounds")) {
      if (!routing || publicTag(tag) || tag == QStringLiteral("tunIn")) result << tag;
    }
    result << (routing ? onlyPublic(shape.dnsTags()) : shape.dnsTags());
    if (!custom) result << (advanced ? onlyPublic(shape.loopbackTags()) : shape.loopbackTags());
    return result;
  }
  // The key names detected traffic in a routing rule but the handler's own protocol in an inbound
  // or outbound, so the object's position decides. A protocol member elsewhere leaves this block
  // and meets the later tests.
  if (name == "protocol") {
    if (rule) return {"http", "tls", "quic", "bittorrent"};
    if (matches(m.object, "inbounds[*]")) {
      if (custom) return {};
      // Reads the sibling tag, inbounds[0].tag for inbounds[0].protocol. It has to precede the
      // general advancedRouting list, or the tunIn inbound would be offered other protocols.
      if (advanced && shape.value(child(m.object, "tag")) == QStringLiteral("tunIn")) return {};
      if (advanced) return {"socks", "http", "tunnel"};
      return {"socks", "http", "tunnel", "vless", "vmess", "trojan", "shadowsocks", "hysteria", "masque", "tun"};
    }
    // In the outbound kind the document root is itself the outbound, so the object path is empty
    // and no outbounds[*] pattern can match it.
    if (matches(m.object, "outbounds[*]") || (kind == Kind::outbound && m.object.empty())) {
      if (custom) return {};
      if (advanced) return {"freedom", "blackhole", "dns", "loopback"};
      return {"vless",     "vmess", "trojan",    "shadowsocks", "socks",  "http",    "freedom",
              "blackhole", "dns",   "wireguard", "hysteria",    "masque", "loopback"};
    }
  }
  if (const auto type = geodataType(path, shape, kind)) {
    return *type == QStringLiteral("domain") ? domainSuggestions : ipSuggestions;
  }
  if (name == "uplinkHTTPMethod" && xhttpConfigPath(m.object, kind)) return {"POST", "PUT", "OPTIONS"};
  if (name == "network") {
    // The last choice is one string that covers both networks, not two entries.
    if (rule || isFreedomRule(m.object, shape, kind)) return {"tcp", "udp", "tcp,udp"};
    if (!routing && streamSettingsPath(m.object, kind)) {
      return {"raw", "tcp", "ws", "grpc", "xhttp", "httpupgrade", "kcp", "hysteria", "masque", "xdrive"};
    }
  }
  // customRouting never gets mask values, advancedRouting only where advancedFreedomMaskPath()
  // accepts the path, and the remaining kinds wherever maskValues() finds a match.
  if (!custom && (!advanced || advancedFreedomMaskPath(path, shape))) {
    if (auto result = maskValues(m, path, kind, shape)) return *result;
  }
  if (!routing) {
    if (auto result = transportValues(m, kind, shape)) return *result;
  }
  if (name == "action" && dnsRule) {
    if (!custom) return {"hijack", "direct", "drop", "return"};
    // In customRouting the rule at index 0 is offered hijack alone, and rules from index 1 on get
    // direct and return. The variant is tested before std::get, which would throw if the last
    // element were a key.
    const bool first = !m.object.empty() && std::holds_alternative<std::int64_t>(m.object.back()) &&
                       std::get<std::int64_t>(m.object.back()) == 0;
    return first ? QStringList{"hijack"} : QStringList{"direct", "return"};
  }
  if (name == "action" && isFreedomRule(m.object, shape, kind)) return {"allow", "block"};
  // Dropping settings leaves the object whose protocol is tested: outbounds[2].settings is checked
  // through outbounds[2].
  if (name == "rewriteNetwork" && lastIs(m.object, "settings") && protocolIs(dropLast(m.object), shape, "dns")) {
    return {"tcp", "udp"};
  }
  if (name == "security" && lastIs(m.object, "streamSettings")) return {"none", "tls", "reality"};
  // The same key under streamSettings has been handled above; here it counts only where
  // accountFields() lists it for this object.
  if (name == "security" && accountFields(m.object, kind, shape).contains(QStringLiteral("security"))) {
    return {"auto", "aes-128-gcm", "chacha20-poly1305", "none", "zero"};
  }
  if (name == "domainStrategy") {
    // Under routing the key chooses how rules match domains, while in freedom and socket settings
    // it chooses how addresses are resolved, hence the separate lists. Every path through this
    // block returns.
    if (matches(m.object, "routing")) {
      return custom ? QStringList{"IPIfNonMatch"} : QStringList{"AsIs", "IPIfNonMatch", "IPOnDemand"};
    }
    if (custom) return {};
    if (lastIs(m.object, "settings") && protocolIs(dropLast(m.object), shape, "freedom")) return kStrategies;
    if (!routing && socketSettingsPath(m.object, kind, shape)) return kStrategies;
    return {};
  }
  if (name == "targetStrategy" && !custom) {
    // Stands before the advancedRouting exit, so that kind still gets the list in freedom settings
    // but not on the outbound itself.
    if (lastIs(m.object, "settings") && protocolIs(dropLast(m.object), shape, "freedom")) return kStrategies;
    if (advanced) return {};
    if (matches(m.object, "outbounds[*]") || (kind == Kind::outbound && m.object.empty())) return kStrategies;
    return {};
  }
  if (name == "queryStrategy") return routing ? QStringList{} : QStringList{"UseIP", "UseIPv4", "UseIPv6", "UseSystem"};
  if (name == "localOS" && rule) return {"ios", "android", "darwin", "windows", "linux"};
  if (name == "destOverride" && lastIs(m.object, "sniffing")) return {"http", "tls", "quic", "fakedns"};
  if (kind == Kind::raw && name == "autoSystemWfpBlockLeak" && matches(m.object, "inbounds[*].settings") &&
      protocolIs(dropLast(m.object), shape, "tun")) {
    return {"dns", "misconfigtun", "windnsclient", "tcp/53", "udp/53", "tcp/853", "udp/853"};
  }
  if (name == "type" && matches(m.object, "routing.balancers[*].strategy")) {
    if (!routing) return {"random", "roundRobin", "leastPing", "leastLoad"};
    // The strategy's parent is the balancer: routing.balancers[0].strategy is judged by
    // routing.balancers[0].
    return managedProxyBalancer(dropLast(m.object), shape) ? QStringList{"roundRobin", "leastPing"} : QStringList{};
  }
  if (name == "loglevel" && matches(m.object, "log")) return {"debug", "info", "warning", "error", "none"};
  if (name == "flow" && accountFields(m.object, kind, shape).contains(QStringLiteral("flow"))) {
    return {"xtls-rprx-vision"};
  }
  if (name == "encryption" && accountFields(m.object, kind, shape).contains(QStringLiteral("encryption"))) {
    return {"none"};
  }
  if (name == "auth" && lastIs(m.object, "settings")) return {"noauth", "password"};
  // An unclaimed path gives the same empty list as a known field with nothing to offer, so a
  // caller cannot tell the two apart.
  return {};
}

}  // namespace tovik::json_catalogue
