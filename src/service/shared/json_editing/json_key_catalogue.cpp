/*
 * Lists the keys that may stand in the object at a JSON path, given the editor kind and what the
 * document already holds. fields is a chain of tests in which the first match answers: early gates
 * close whole subtrees to the routing kinds, exact paths follow, and looser tests on the last key
 * come at the end, so moving a test can change the answer of another. The helpers for transports
 * and masks return no value for a place they do not know, which lets the chain go on, while an
 * empty list is an answer and ends it. The order inside a list is the order of display.
 */
#include "service/shared/json_editing/json_key_catalogue.h"

#include "service/shared/json_editing/json_path_pattern.h"
#include "service/shared/json_editing/json_path_predicates.h"

namespace tovik::json_catalogue {

using namespace json_paths;
using Kind = JsonEditorKind;

namespace {

// Shared by the root of an outbound editor and by the elements of outbounds in raw and outbound
// documents, so both places offer the same keys.
const QStringList kOutboundKeys{"tag", "protocol",    "settings",      "streamSettings",
                                "mux", "sendThrough", "proxySettings", "targetStrategy"};

// Order matters because the caller shows ten at most: of the 13 raw keys, observatory,
// burstObservatory and transport stay hidden in an empty document until something is typed.
QStringList rootFields(Kind kind, const JsonShape& shape) {
  switch (kind) {
    case Kind::customRouting: return {"name", "outbounds", "inbounds", "routing", "dns", "observatory", "geodata"};
    case Kind::advancedRouting:
      return {"name", "outbounds", "inbounds", "dns", "routing", "fakeDns", "observatory", "geodata"};
    case Kind::raw:
      return {"outbounds", "inbounds",    "routing",          "dns",      "log", "policy", "api", "stats", "metrics",
              "fakeDns",   "observatory", "burstObservatory", "transport"};
    case Kind::outbound: {
      // A user who starts typing "outbounds" is wrapping the outbound in a document.
      for (const QString& key : shape.keysAt({})) {
        // A key such as "outb" narrows the offer to the wrapper. The empty key is skipped because
        // every text starts with it, which would hide the outbound's own keys.
        if (!key.isEmpty() && QStringLiteral("outbounds").startsWith(key)) return {"outbounds"};
      }
      return kOutboundKeys;
    }
  }
  return {};
}

// Keys of the transport objects that only complete configurations and outbounds offer.
std::optional<QStringList> transportDetailFields(const JsonPath& path, Kind kind) {
  // The parent is tested along with the last key, so an object of the same name elsewhere is not
  // taken for a transport. No value means that the caller should try its other tests.
  const JsonPath owner = dropLast(path);
  if (lastIs(path, "masqueSettings") && streamSettingsPath(owner, kind)) {
    return QStringList{"host", "path", "user", "pass", "headers", "warp", "xmux"};
  }
  // Two steps are dropped to get from streamSettings.masqueSettings.warp back to streamSettings,
  // the object that streamSettingsPath is asked about.
  if (endsWith(path, "masqueSettings.warp") && streamSettingsPath(dropLast(path, 2), kind)) {
    return QStringList{"privateKey", "publicKey", "address"};
  }
  if (lastIs(path, "hysteriaSettings") && streamSettingsPath(owner, kind)) {
    return QStringList{"version", "auth", "udpIdleTimeout", "masquerade"};
  }
  if (endsWith(path, "hysteriaSettings.masquerade") && streamSettingsPath(dropLast(path, 2), kind)) {
    return QStringList{"type",     "dir",     "url",     "rewriteHost", "xForwarded",
                       "insecure", "content", "headers", "statusCode"};
  }
  if (streamSettingsChildPath(path, kind, "xdriveSettings")) {
    return QStringList{"remoteFolder",
                       "service",
                       "secrets",
                       "segmentBytes",
                       "flushIntervalMs",
                       "pollIntervalMs",
                       "maxPollIntervalMs",
                       "sessionTtlSeconds",
                       "concurrency",
                       "eagerWindowMs",
                       "holeTimeoutMs",
                       "template",
                       "s3",
                       "xmux"};
  }
  if (lastIs(path, "s3") && streamSettingsChildPath(owner, kind, "xdriveSettings")) {
    return QStringList{"endpoint", "region", "bucket", "pathStyle"};
  }
  if (xdriveTemplatePath(path, kind)) {
    return QStringList{"flatten", "concurrency", "auth", "put", "get", "delete", "list", "retry"};
  }
  // Of the template's children, auth and retry have lists of their own here; other names go on to
  // the operation test below.
  if (xdriveTemplatePath(owner, kind)) {
    if (lastIs(path, "auth")) {
      return QStringList{"type", "header", "username", "password", "tokenUrl", "form", "tokenPath", "expiryPath"};
    }
    if (lastIs(path, "retry")) return QStringList{"status", "rateReason"};
  }
  if (xdriveTemplateOperationPath(path, kind)) {
    return QStringList{"method", "url", "headers", "body", "namesRegex", "hrefPath", "hrefMethod"};
  }
  if (lastIs(path, "xmux")) {
    // The owner is masqueSettings itself, so one more step up is needed to reach streamSettings.
    // An xmux under any other parent gets no answer from this function.
    const bool masqueOwner = lastIs(owner, "masqueSettings") && streamSettingsPath(dropLast(owner), kind);
    if (masqueOwner || streamSettingsChildPath(owner, kind, "xdriveSettings")) {
      return QStringList{"maxConcurrency",   "maxConnections",   "cMaxReuseTimes",
                         "hMaxRequestTimes", "hMaxReusableSecs", "hKeepAlivePeriod"};
    }
  }
  return std::nullopt;
}

// Keys of the final masks (TCP fragments, UDP noise, xdns, hops) and their QUIC settings.
std::optional<QStringList> maskFields(const JsonPath& path, Kind kind, const JsonShape& shape) {
  if (streamSettingsChildPath(path, kind, "finalmask")) return QStringList{"tcp", "udp", "quicParams"};
  if (maskElementPath(path, kind, "udp") || maskElementPath(path, kind, "tcp")) return QStringList{"type", "settings"};
  // A mask without a type, or a path outside a mask, does not equal the text and falls through to
  // the next test.
  if (maskType(path, shape, kind, "tcp") == QStringLiteral("fragment")) {
    return QStringList{"packets", "length", "delay", "lengths", "delays", "maxSplit"};
  }
  if (const auto udp = udpMaskType(path, shape, kind)) {
    if (*udp == QStringLiteral("xdns")) return QStringList{"domains", "resolvers", "extraPoll"};
    if (*udp == QStringLiteral("noise")) return QStringList{"reset", "noise"};
    if (*udp == QStringLiteral("udphop")) return QStringList{"mode", "interval", "remoteIPs", "remotePorts"};
    // A UDP mask of another type has no known keys. The empty list ends the search, so the later
    // test for any path ending in "settings" cannot offer protocol keys here.
    return QStringList{};
  }
  // The element's index and "domains" are two steps; dropping both gives the mask's settings,
  // where its type can be looked up. The noise elements below work the same way.
  if (endsWith(path, "domains[*]") && udpMaskType(dropLast(path, 2), shape, kind) == QStringLiteral("xdns")) {
    return QStringList{"names", "lenLimit", "labelLimit", "types", "edns0"};
  }
  if (xdnsResolverPath(path, kind, shape)) return QStringList{"addrs", "worker", "tlsConfig", "quicConfig"};
  if (quicSettingsPath(path, kind, shape)) {
    return QStringList{"congestion",
                       "debug",
                       "bbrProfile",
                       "brutalUp",
                       "brutalDown",
                       "brutalDisableLossCompensation",
                       "initStreamReceiveWindow",
                       "maxStreamReceiveWindow",
                       "initConnectionReceiveWindow",
                       "maxConnectionReceiveWindow",
                       "maxIdleTimeout",
                       "keepAlivePeriod",
                       "disablePathMTUDiscovery",
                       "disableChromeParrot",
                       "disableGSO",
                       "maxIncomingStreams",
                       "disableStatelessReset"};
  }
  if (endsWith(path, "noise[*]") && udpMaskType(dropLast(path, 2), shape, kind) == QStringLiteral("noise")) {
    return QStringList{"rand", "randRange", "type", "packet", "delay"};
  }
  // Answered with an empty list so that the socket options further down fields are not offered for
  // this sockopt.
  if (lastIs(path, "sockopt") && udpMaskType(dropLast(path), shape, kind) == QStringLiteral("udphop")) {
    return QStringList{};
  }
  // Advanced routing comes here just for paths that advancedFreedomMaskPath accepts. A place in
  // them that matched nothing above ends without keys instead of reaching the looser tests in
  // fields.
  if (kind == Kind::advancedRouting) return QStringList{};
  return std::nullopt;
}

// The keys depend on the protocol named beside the settings object, so the parent is examined. In
// an outbound editor that parent is the root, and in the other kinds it is usually a list element.
QStringList settingsFields(const JsonPath& path, Kind kind, const JsonShape& shape) {
  const JsonPath owner = dropLast(path);
  // A missing protocol becomes the empty string, which equals none of the names below, so no keys
  // are offered until it is set.
  const QString protocol = protocolOf(owner, shape).value_or(QString());
  const bool raw = kind == Kind::raw;
  // Inbounds are settled completely in this block, ending with an empty list, because a protocol
  // name can mean different keys on each side: socks offers users and accounts here but servers
  // for an outbound.
  if (matches(owner, "inbounds[*]")) {
    if (protocol == "tun" && raw) {
      return {"name",
              "desc",
              "mtu",
              "gateway",
              "dns",
              "userLevel",
              "autoSystemRoutingTable",
              "autoOutboundsInterface",
              "autoSystemDnsToGateway",
              "autoSystemWfpBlockLeak"};
    }
    if (protocol == "socks") return {"auth", "users", "accounts", "udp"};
    if (protocol == "http") return {"users", "accounts"};
    if (protocol == "masque" && raw) return {"users", "address", "mtu"};
    if (protocol == "hysteria" && raw) return {"version", "users"};
    if (protocol == "tunnel") return {"rewriteAddress", "rewritePort", "allowedNetwork"};
    return {};
  }
  if (protocol == "vless" || protocol == "vmess") return {"vnext"};
  if (protocol == "trojan" || protocol == "shadowsocks" || protocol == "socks" || protocol == "http") {
    return {"servers"};
  }
  if (protocol == "freedom") {
    QStringList keys{"domainStrategy", "targetStrategy", "redirect", "userLevel"};
    // Added before the last two keys rather than after them, since the position in the list is the
    // position on screen.
    if (freedomSettingsPath(path, shape, kind)) keys << "finalRules";
    keys << "fragment"
         << "noises";
    return keys;
  }
  if (protocol == "blackhole") return {"response"};
  if (protocol == "dns") return {"rules", "rewriteNetwork", "rewriteAddress", "rewritePort", "userLevel"};
  if (protocol == "wireguard") return {"secretKey", "address", "peers", "mtu", "reserved", "remoteDNS"};
  // In the routing kinds this protocol and the next one fail their tests and end in the empty
  // list.
  if (protocol == "masque" && !isRoutingKind(kind)) return {"address", "port", "remoteDNS"};
  if (protocol == "hysteria" && !isRoutingKind(kind)) return {"version", "address", "port"};
  if (protocol == "loopback") return {"inboundTag"};
  return {};
}

}  // namespace

// Returns an empty list for a place it does not know. Tests are tried from top to bottom, so a new
// exact path belongs above the tests that look at the last key alone.
QStringList fields(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape) {
  if (path.empty()) return rootFields(kind, shape);

  const bool custom = kind == Kind::customRouting;
  const bool advanced = kind == Kind::advancedRouting;
  const bool routing = isRoutingKind(kind);
  const JsonPath owner = dropLast(path);

  // In custom routing nothing below outbounds gets keys, and below inbounds just the elements and
  // their sniffing object do: inbounds[0].settings stops here although a later test would accept
  // it.
  if (custom && beginsWith(path, "outbounds")) return {};
  if (custom && beginsWith(path, "inbounds") && !matches(path, "inbounds[*]") &&
      !matches(path, "inbounds[*].sniffing")) {
    return {};
  }
  // Limits advanced routing under streamSettings to the object itself, its sockopt and the
  // accepted mask paths, so outbounds[0].streamSettings.tlsSettings gets nothing. Later tests
  // without a check of the kind rely on this gate.
  if (advanced && contains(path, "streamSettings") && !matches(path, "outbounds[*].streamSettings") &&
      !matches(path, "outbounds[*].streamSettings.sockopt") && !advancedFreedomMaskPath(path, shape)) {
    return {};
  }

  if (matches(path, "outbounds[*]")) {
    if (custom) return {};
    if (advanced) return {"tag", "protocol", "settings", "streamSettings"};
    return kOutboundKeys;
  }
  if (matches(path, "inbounds[*]")) {
    if (custom) return {"tag", "sniffing"};
    // Depends on a sibling's value: once the tag reads "tunIn" the offer shrinks to two keys,
    // while with another tag or none the full list for this kind is given.
    if (advanced && shape.value(child(path, "tag")) == QStringLiteral("tunIn")) return {"tag", "sniffing"};
    QStringList keys{"tag", "protocol", "listen", "port", "settings", "sniffing"};
    if (!advanced)
      keys << "streamSettings"
           << "allocate";
    return keys;
  }
  if (matches(path, "routing")) {
    QStringList keys{"domainStrategy", "rules", "balancers"};
    if (!routing) keys << "domainMatcher";
    return keys;
  }
  if (matches(path, "routing.rules[*]")) {
    // The list grows with the editor's scope: 9 keys for custom routing, 12 for advanced routing,
    // and 18 for raw and outbound documents.
    QStringList keys{"ruleTag", "domain", "ip", "port", "network", "protocol", "localOS", "balancerTag", "outboundTag"};
    if (!custom)
      keys << "inboundTag"
           << "localIP"
           << "localPort";
    if (!routing)
      keys << "type"
           << "sourceIP"
           << "sourcePort"
           << "user"
           << "domainMatcher"
           << "attrs";
    return keys;
  }
  if (matches(path, "routing.balancers[*]") && kind != Kind::outbound) {
    // The routing kinds offer a strategy just for a balancer that managedProxyBalancer accepts.
    // The strategy object below asks the same about its parent, so the two answers must stay in
    // step.
    if (routing) return managedProxyBalancer(path, shape) ? QStringList{"tag", "strategy"} : QStringList{"tag"};
    return {"tag", "selector", "strategy", "fallbackTag"};
  }
  if (matches(path, "routing.balancers[*].strategy") && kind != Kind::outbound) {
    if (routing) return managedProxyBalancer(dropLast(path), shape) ? QStringList{"type"} : QStringList{};
    return {"type", "settings"};
  }
  if (matches(path, "observatory")) {
    QStringList keys{"probeURL", "probeInterval", "enableConcurrency"};
    if (!routing) keys << "subjectSelector";
    return keys;
  }
  if (matches(path, "dns")) {
    // Built in the same three tiers as the rules: 6 keys for custom routing, 10 for advanced
    // routing and 12 otherwise. A key placed under the wrong condition would show up in an editor
    // not meant to offer it.
    QStringList keys{"servers",         "disableCache",        "serveStale",
                     "serveExpiredTTL", "enableParallelQuery", "disableFallbackIfMatch"};
    if (!custom)
      keys << "hosts"
           << "tag"
           << "disableFallback"
           << "clientIp";
    if (!routing)
      keys << "queryStrategy"
           << "useSystemHosts";
    return keys;
  }
  if (matches(path, "dns.servers[*]")) {
    QStringList keys{"address",       "tag",          "timeoutMs",  "expectedIPs",
                     "unexpectedIPs", "disableCache", "serveStale", "serveExpiredTTL"};
    if (!custom)
      keys << "port"
           << "domains"
           << "skipFallback"
           << "clientIp"
           << "finalQuery";
    if (!routing) keys << "queryStrategy";
    return keys;
  }
  // Accepts both spellings, and both a single object and a list of them.
  if (matches(path, "fakeDns") || matches(path, "fakeDns[*]") || matches(path, "fakedns") ||
      matches(path, "fakedns[*]")) {
    return {"ipPool", "poolSize"};
  }
  if (routing && matches(path, "geodata")) return {"assets"};
  if (routing && matches(path, "geodata.assets[*]")) return {"file", "url"};
  if (streamSettingsPath(path, kind)) {
    if (advanced) {
      QStringList keys{"sockopt"};
      // The parent is the outbound, whose protocol decides. This matches the gate above, which
      // lets mask paths through in advanced routing by a test of its own.
      if (protocolIs(owner, shape, "freedom")) keys << "finalmask";
      return keys;
    }
    return {"network",          "security",       "tlsSettings",    "realitySettings",
            "wsSettings",       "grpcSettings",   "xhttpSettings",  "httpupgradeSettings",
            "hysteriaSettings", "masqueSettings", "xdriveSettings", "finalmask",
            "sockopt"};
  }
  // An engaged but empty list is returned as well; just the absence of a value lets the chain go
  // on.
  if (!routing) {
    if (auto keys = transportDetailFields(path, kind)) return *keys;
  }
  // Custom routing never looks for masks, and advanced routing does so on accepted paths alone,
  // which the catch-all at the end of maskFields depends on.
  if (!custom && (!advanced || advancedFreedomMaskPath(path, shape))) {
    if (auto keys = maskFields(path, kind, shape)) return *keys;
  }
  // The parent must be a socket settings object, so the same key elsewhere does not match.
  if (lastIs(path, "happyEyeballs") && !routing && socketSettingsPath(owner, kind, shape)) {
    return {"prioritizeIPv6", "tryDelayMs", "interleave", "maxConcurrentTry"};
  }
  if (socketSettingsPath(path, kind, shape)) {
    if (advanced) return {"dialerProxy"};
    return {"dialerProxy",          "mark",       "tcpFastOpen",    "tcpMptcp",      "tcpKeepAliveIdle",
            "tcpKeepAliveInterval", "tcpNoDelay", "domainStrategy", "happyEyeballs", "interface"};
  }
  if (!routing && tlsSettingsPath(path, kind, shape)) {
    return {"serverName",           "alpn",          "fingerprint",
            "certificates",         "useSystemCA",   "pinnedPeerCertSha256",
            "verifyPeerCertByName", "echConfigList", "echSockopt"};
  }
  if (streamSettingsChildPath(path, kind, "realitySettings")) {
    return {"serverName", "fingerprint", "password", "publicKey", "shortId", "spiderX", "mldsa65Verify"};
  }
  // These tests and the next look at the last key alone, without checking the kind or the parent.
  // The gates at the top are what keep them from answering for streamSettings in the routing
  // kinds.
  if (lastIs(path, "wsSettings") || lastIs(path, "httpupgradeSettings")) return {"path", "host", "headers"};
  if (lastIs(path, "grpcSettings")) return {"serviceName", "multiMode", "authority"};
  if (const auto p = xhttpConfigPath(path, kind)) {
    QStringList keys;
    // The nested extra object leaves out the four keys that belong to its parent. In a raw inbound
    // the outer object gets 6 keys and extra gets 2; in an outbound the counts are 5 and 1.
    if (!lastIs(path, "extra"))
      keys << "path"
           << "host"
           << "mode"
           << "extra";
    keys << "uplinkHTTPMethod";
    if (kind == Kind::raw && beginsWith(*p, "inbounds")) keys << "h2Params";
    return keys;
  }
  if (matches(path, "inbounds[*].sniffing")) {
    return {"enabled", "routeOnly", "destOverride", "metadataOnly", "domainsExcluded", "ipsExcluded"};
  }
  if (lastIs(path, "mux")) return {"enabled", "concurrency", "xudpConcurrency", "xudpProxyUDP443"};
  if (lastIs(path, "proxySettings")) return {"tag", "transportLayer"};
  // Must stay below the mask tests, because a mask also keeps its options under "settings" and
  // would be looked up by protocol here.
  if (lastIs(path, "settings")) return settingsFields(path, kind, shape);
  if (isDnsRule(path, shape)) return {"action", "qType", "domain", "rCode"};
  if (isFreedomRule(path, shape, kind)) return {"action", "network", "port", "ip", "blockDelay"};
  if (endsWith(path, "vnext[*]")) return {"address", "port", "users"};
  // Requires a settings object above, so another list named servers is not given proxy keys. The
  // elements of dns.servers were answered earlier.
  if (endsWith(path, "servers[*]") && contains(path, "settings")) {
    return {"address", "port", "password", "method", "users", "uot"};
  }
  if (endsWith(path, "users[*]") || endsWith(path, "accounts[*]")) return accountFields(path, kind, shape);
  if (matches(path, "log")) return {"loglevel", "access", "error", "dnsLog", "maskAddress"};
  return {};
}

}  // namespace tovik::json_catalogue
