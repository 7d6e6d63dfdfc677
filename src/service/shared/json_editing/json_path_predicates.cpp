/*
 * Decides which part of an Xray configuration a JSON path points at, from the path's spelling and,
 * where that is not enough, from values the shape holds, such as an outbound's protocol or a
 * mask's type. Larger predicates are built from smaller ones: each checks the last elements, drops
 * them and asks another predicate about the owner. The editor kind sets where paths start, since
 * with the outbound kind the root itself can be the outbound object.
 */
#include "service/shared/json_editing/json_path_predicates.h"

#include "service/shared/json_editing/json_path_pattern.h"

namespace tovik::json_catalogue {

using namespace json_paths;

std::optional<QString> protocolOf(const JsonPath& objectPath, const JsonShape& shape) {
  return shape.value(child(objectPath, "protocol"));
}

// An object with no single protocol value compares unequal to every name. The comparison is
// case-sensitive, unlike the one for mask types.
bool protocolIs(const JsonPath& objectPath, const JsonShape& shape, const char* protocol) {
  return protocolOf(objectPath, shape) == QLatin1String(protocol);
}

// A path from the root of a lone outbound is accepted for the outbound kind only, and inbound
// stream settings for the raw kind only. The outbounds[*] form holds for every kind.
bool streamSettingsPath(const JsonPath& path, JsonEditorKind kind) {
  return (kind == JsonEditorKind::outbound && matches(path, "streamSettings")) ||
         matches(path, "outbounds[*].streamSettings") ||
         (kind == JsonEditorKind::raw && matches(path, "inbounds[*].streamSettings"));
}

bool streamSettingsChildPath(const JsonPath& path, JsonEditorKind kind, std::string_view childKey) {
  return lastIs(path, childKey) && streamSettingsPath(dropLast(path), kind);
}

// Socket options sit directly in the stream settings, or under echSockopt in any object that
// tlsSettingsPath accepts, including the tlsConfig of an xdns resolver.
bool socketSettingsPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape) {
  return streamSettingsChildPath(path, kind, "sockopt") ||
         (lastIs(path, "echSockopt") && tlsSettingsPath(dropLast(path), kind, shape));
}

bool tlsSettingsPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape) {
  return streamSettingsChildPath(path, kind, "tlsSettings") ||
         (lastIs(path, "tlsConfig") && xdnsResolverPath(dropLast(path), kind, shape));
}

// For outbounds[0].streamSettings.finalmask.udp[1].settings.resolvers[0], dropping two elements
// leaves the mask's settings object, which is the path udpMaskType needs to find the type.
bool xdnsResolverPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape) {
  return endsWith(path, "resolvers[*]") && udpMaskType(dropLast(path, 2), shape, kind) == QStringLiteral("xdns");
}

bool quicSettingsPath(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape) {
  return (lastIs(path, "quicConfig") && xdnsResolverPath(dropLast(path), kind, shape)) ||
         (lastIs(path, "quicParams") && streamSettingsChildPath(dropLast(path), kind, "finalmask"));
}

// Dropping two elements removes the index and the direction key, so what remains must be the
// finalmask object of some stream settings.
bool maskElementPath(const JsonPath& path, JsonEditorKind kind, std::string_view direction) {
  return endsWith(path, std::string(direction) + "[*]") &&
         streamSettingsChildPath(dropLast(path, 2), kind, "finalmask");
}

// Takes the path of a mask's settings object, not of the mask itself; the type is read from the
// sibling key "type" in the owner. Nothing is returned for any other path or when the type has no
// single value.
std::optional<QString> maskType(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind,
                                std::string_view direction) {
  if (!lastIs(path, "settings")) return std::nullopt;
  const JsonPath owner = dropLast(path);
  if (!maskElementPath(owner, kind, direction)) return std::nullopt;
  auto type = shape.value(child(owner, "type"));
  if (!type) return std::nullopt;
  // Lowercasing lets callers compare with one spelling, so "XDNS" counts as xdns.
  return type->toLower();
}

std::optional<QString> udpMaskType(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind) {
  return maskType(path, shape, kind, "udp");
}

// Holds for the finalmask object of a freedom outbound and for anything below it, because only the
// first four elements are checked. The length test must come first, as the elements are then read
// by position.
bool advancedFreedomMaskPath(const JsonPath& path, const JsonShape& shape) {
  if (path.size() < 4 || !beginsWith(path, "outbounds") || !std::holds_alternative<std::int64_t>(path[1])) {
    return false;
  }
  const auto* third = std::get_if<std::string>(&path[2]);
  const auto* fourth = std::get_if<std::string>(&path[3]);
  if (!third || *third != "streamSettings" || !fourth || *fourth != "finalmask") return false;
  return protocolIs(JsonPath(path.begin(), path.begin() + 2), shape, "freedom");
}

std::optional<JsonPath> xhttpConfigPath(const JsonPath& path, JsonEditorKind kind) {
  if (kind != JsonEditorKind::outbound && kind != JsonEditorKind::raw) return std::nullopt;
  // The nested extra object is treated as its parent, so both paths give the path of the same
  // settings object.
  JsonPath p = lastIs(path, "extra") ? dropLast(path) : path;
  if (streamSettingsChildPath(p, kind, "xhttpSettings") || streamSettingsChildPath(p, kind, "splithttpSettings")) {
    return p;
  }
  return std::nullopt;
}

bool xdriveTemplatePath(const JsonPath& path, JsonEditorKind kind) {
  return (kind == JsonEditorKind::outbound || kind == JsonEditorKind::raw) && lastIs(path, "template") &&
         streamSettingsChildPath(dropLast(path), kind, "xdriveSettings");
}

bool xdriveTemplateOperationPath(const JsonPath& path, JsonEditorKind kind) {
  return (lastIs(path, "put") || lastIs(path, "get") || lastIs(path, "delete") || lastIs(path, "list")) &&
         xdriveTemplatePath(dropLast(path), kind);
}

// The owner of "settings" is an array element in a full document, or the root when a lone outbound
// is edited. In the latter case the path is just "settings" and the owner is empty.
bool freedomSettingsPath(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind) {
  if (kind == JsonEditorKind::customRouting || !lastIs(path, "settings")) return false;
  const JsonPath owner = dropLast(path);
  const bool ownerIsOutbound = matches(owner, "outbounds[*]") || (kind == JsonEditorKind::outbound && owner.empty());
  return ownerIsOutbound && protocolIs(owner, shape, "freedom");
}

bool isFreedomRule(const JsonPath& path, const JsonShape& shape, JsonEditorKind kind) {
  return endsWith(path, "finalRules[*]") && freedomSettingsPath(dropLast(path, 2), shape, kind);
}

// Three elements are dropped, namely settings, rules and the index, to reach the object that holds
// the protocol.
bool isDnsRule(const JsonPath& path, const JsonShape& shape) {
  return endsWith(path, "settings.rules[*]") && protocolIs(dropLast(path, 3), shape, "dns");
}

// A balancer whose tag is absent, or has no single recorded value, counts as managed just like one
// tagged "proxy".
bool managedProxyBalancer(const JsonPath& path, const JsonShape& shape) {
  const auto tag = shape.value(child(path, "tag"));
  return !tag || *tag == QStringLiteral("proxy");
}

QStringList accountFields(const JsonPath& path, JsonEditorKind kind, const JsonShape& shape) {
  if (kind == JsonEditorKind::customRouting) return {};
  if (matches(path, "inbounds[*].settings.users[*]") || matches(path, "inbounds[*].settings.accounts[*]")) {
    // The first two elements are inbounds and its index, so this reads the protocol of the inbound
    // that holds the account.
    const auto protocol = protocolOf(JsonPath(path.begin(), path.begin() + 2), shape);
    if (protocol == QStringLiteral("masque") && kind == JsonEditorKind::raw) return {"pass", "level", "email"};
    if (protocol == QStringLiteral("hysteria") && kind == JsonEditorKind::raw) return {"auth", "level", "email"};
    if (protocol == QStringLiteral("socks") || protocol == QStringLiteral("http")) return {"user", "pass"};
    return {};
  }
  // Advanced routing gets this far only for paths that are not inbound accounts; it is offered no
  // keys for outbound users.
  if (kind == JsonEditorKind::advancedRouting) return {};
  // The path is split into the outbound and the part below it, so one set of patterns serves both
  // forms. outbounds[2].settings.vnext[0].users[1] gives the owner outbounds[2] and the rest
  // settings.vnext[0].users[1].
  JsonPath owner;
  JsonPath rest;
  if (path.size() >= 2 && beginsWith(path, "outbounds") && std::holds_alternative<std::int64_t>(path[1])) {
    owner = JsonPath(path.begin(), path.begin() + 2);
    rest = JsonPath(path.begin() + 2, path.end());
  } else if (kind == JsonEditorKind::outbound && beginsWith(path, "settings")) {
    // The owner stays empty here, so the protocol is read from the root.
    rest = path;
  } else {
    return {};
  }
  const auto protocol = protocolOf(owner, shape);
  if (matches(rest, "settings.vnext[*].users[*]")) {
    if (protocol == QStringLiteral("vless")) return {"id", "encryption", "flow", "level", "email"};
    if (protocol == QStringLiteral("vmess")) return {"id", "security", "level", "email"};
    return {};
  }
  if (matches(rest, "settings.servers[*].users[*]")) {
    if (protocol == QStringLiteral("socks") || protocol == QStringLiteral("http")) {
      return {"user", "pass", "level", "email"};
    }
    return {};
  }
  return {};
}

}  // namespace tovik::json_catalogue
