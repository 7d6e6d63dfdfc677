// The compiler's operations on complete configurations: fitting a raw configuration, a
// provider profile or a filled advanced route to the running system.

#include <algorithm>
#include <charconv>

#include "core/errors/errors.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/compiler/vpn_config_adapter.h"
#include "service/connect/fake_dns.h"
#include "service/connect/platform/connection_platform_requirements.h"
#include "service/connect/ip_literal.h"
#include "service/connect/runtime_inbounds.h"
#include "service/connect/text_tools.h"

namespace tovik::ConnectionCompiler {

namespace {

constexpr const char* kTunTag = "tunIn";

// The inbound must be an object, because value() throws on anything else; a missing tag merely
// compares unequal.
bool taggedTun(const Json& inbound) { return inbound.value("tag", Json()) == kTunTag; }

// The member as an object (a new empty one when absent); anything else fails.
Json& objectOf(Json& object, const char* key) {
  // Returns a reference into the object, so callers edit it in place. An explicit null counts as
  // absent and is overwritten, unlike in objectsOf.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    object[key] = Json::object();
    return object[key];
  }
  if (!it->is_object()) throw FormatError(std::string(key) + " must be an object");
  return *it;
}

// The member as a list of objects (empty when absent); anything else fails, null included: the
// tunnel adapter leaves a document with a null list alone, so reading null as an empty list
// would run it without the tunnel-DNS rule.
std::vector<Json> objectsOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  const auto fail = [key] { throw FormatError(std::string(key) + " must be an object array"); };
  if (!it->is_array()) fail();
  std::vector<Json> result;
  for (const Json& element : *it) {
    if (!element.is_object()) fail();
    result.push_back(element);
  }
  return result;
}

// The whole text must be the number: "80" gives 80, while "", "80x", " 80" and a value too large
// for long give none.
std::optional<long> wholeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Anything but a string, including the null that stands for a missing listen, is not loopback, so
// loopbackOnlyInbounds overwrites it.
bool loopbackListen(const Json& listen) {
  if (!listen.is_string()) return false;
  const std::string text = listen.get<std::string>();
  // Unix domain sockets (a path, or an abstract name) are local by nature.
  if (text.starts_with("/") || text.starts_with("@")) return true;
  const auto address = IpLiteral::parse(text);
  return address && address->isLoopback();
}

}  // namespace

Json parseRawJson(std::string_view text) { return parseJsonObject(text, "Raw configuration must be an object"); }

// Takes an integer or a comma-separated list of ports and ranges. For "80,443-500" and port 450,
// the first item covers 80 to 80 and misses, the second covers 443 to 500 and matches. Items that
// do not parse are skipped, not refused.
bool portIncludes(const Json& value, int port) {
  std::string text;
  if (value.is_number_integer() || value.is_number_unsigned()) {
    text = value.dump();
  } else if (value.is_string()) {
    text = value.get<std::string>();
  } else {
    return false;
  }
  std::size_t start = 0;
  // The last item has no comma after it, so comma becomes text.size() and start then moves one
  // past it, which ends the loop.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = connect_text::trimmed(text.substr(start, comma - start));
    const std::size_t dash = item.find('-');
    // Without a dash, substr takes the whole item, so a single port becomes a range of one.
    const auto first = wholeNumber(std::string_view(item).substr(0, dash));
    const auto last = wholeNumber(dash == std::string::npos ? std::string_view(item)
                                                            : std::string_view(item).substr(item.rfind('-') + 1));
    if (first && last && *first <= port && port <= *last) return true;
    start = comma + 1;
  }
  return false;
}

void validateLanProxyInbounds(const Json& inbounds, int lanProxyPort) {
  if (!inbounds.is_array()) return;
  for (const Json& inbound : inbounds) {
    if (!inbound.is_object()) continue;
    const Json tag = inbound.value("tag", Json());
    // lanLoopbackBlockRules matches on this tag, so a document's inbound that used it would fall
    // under the app's own rules.
    if (tag == "app-lan-proxy") throw FormatError("The LAN proxy inbound tag is App-managed");
    if (tag == kTunTag) continue;
    if (portIncludes(inbound.value("port", Json()), lanProxyPort)) {
      throw FormatError("LAN proxy port conflicts with a configuration inbound");
    }
  }
}

// Dropping the top-level name makes two documents that differ only in it map alike. The rest is
// the path an expert configuration takes in compile.
Json rawSemanticJson(const Json& raw, const RuntimeOptions& options) {
  Json copy = raw;
  copy.erase("name");
  return fullRuntimeMap(VpnConfigAdapter::adapt(copy), options);
}

// Passes false for the LAN proxy, so raw and provider configurations get none; advancedShape calls
// rawRuntimeMap itself with the user's choice. The IPv6 resolver address is offered only when IPv6
// is on.
Json fullRuntimeMap(const Json& configuration, const RuntimeOptions& options) {
  const RuntimeOptions::Fields& f = options.fields();
  const Json withDns = VpnConfigAdapter::withDefaultDns(
      configuration, f.tunDnsIpv4Address, f.ipv6 ? std::optional<std::string>(f.tunDnsIpv6Address) : std::nullopt);
  return rawRuntimeMap(withDns, options, false);
}

// A missing listen is set too, because Xray would otherwise accept connections on every address.
// The tunnel inbound is left alone.
Json loopbackOnlyInbounds(const Json& configuration) {
  Json copy = configuration;
  auto inbounds = copy.find("inbounds");
  if (inbounds == copy.end() || !inbounds->is_array()) return copy;
  for (Json& inbound : *inbounds) {
    if (!inbound.is_object() || taggedTun(inbound)) continue;
    if (!loopbackListen(inbound.value("listen", Json()))) inbound["listen"] = "127.0.0.1";
  }
  return copy;
}

// Works on a copy, so a failed check leaves the caller's document untouched. Inbounds and
// outbounds are lifted into vectors, edited there and written back later; a change made to them in
// copy in the meantime would be lost.
Json rawRuntimeMap(const Json& configuration, const RuntimeOptions& options, bool includeLanProxy) {
  const RuntimeOptions::Fields& f = options.fields();
  Json copy = configuration;
  validateLocalDnsNetworkPolicy(copy, options.bindsInterface());
  // A null routing section or rule list is refused for the same reason as a null list above.
  if (const auto routing = copy.find("routing"); routing != copy.end()) {
    if (routing->is_null()) throw FormatError("routing must be an object");
    if (routing->is_object()) {
      if (const auto rules = routing->find("rules"); rules != routing->end() && rules->is_null()) {
        throw FormatError("rules must be an object array");
      }
    }
  }
  std::vector<Json> outbounds = objectsOf(copy, "outbounds");
  std::vector<Json> inbounds = objectsOf(copy, "inbounds");
  // Must run before the app's own LAN inbound is appended below, since it looks at the document's
  // inbounds alone.
  if (includeLanProxy) validateLanProxyInbounds(Json(inbounds), f.lanProxyPort);

  std::size_t tunCount = 0;
  for (const Json& inbound : inbounds) {
    if (taggedTun(inbound)) {
      ++tunCount;
      continue;
    }
    if (inbound.value("protocol", Json()) == "tun") throw FormatError("Use the App-managed tunIn tunnel");
    const Json port = inbound.value("port", Json());
    // The metrics port is taken in every mode, the SOCKS port only under msix, where the tunnel
    // inbound is a SOCKS one. A range that merely covers the port is a conflict too.
    if (portIncludes(port, f.metricsPort) || (options.msix() && portIncludes(port, f.socksPort))) {
      throw FormatError("Raw inbound conflicts with an App-managed port");
    }
  }
  if (tunCount > 1) throw FormatError("Only one App-managed tunIn is allowed");

  // Decided once, before the document is edited, so the tunnel and LAN inbounds are built with the
  // same answer.
  const bool fakeDns = FakeDns::usedByRaw(copy);
  const Json runtime = runtimeInbound(options, fakeDns).toJson();
  const Json& runtimeSettings = runtime.at("settings");
  auto tun = std::find_if(inbounds.begin(), inbounds.end(), taggedTun);
  if (tun == inbounds.end()) {
    inbounds.insert(inbounds.begin(), runtime);
  } else if (!options.msix()) {
    if (tun->value("protocol", Json()) != "tun") throw FormatError("tunIn must use the tun protocol");
    Json& settings = objectOf(*tun, "settings");
    // These settings belong to the running system, so the document's values do not survive: each
    // is overwritten, or removed when the runtime inbound has none. Other members of the inbound,
    // such as its sniffing, stay.
    for (const char* key : {"name", "mtu", "gateway", "dns", "autoSystemRoutingTable", "autoOutboundsInterface"}) {
      if (runtimeSettings.contains(key)) {
        settings[key] = runtimeSettings.at(key);
      } else {
        settings.erase(key);
      }
    }
    // This one is only a default; a value in the document wins.
    if (runtimeSettings.contains("autoSystemWfpBlockLeak") && !settings.contains("autoSystemWfpBlockLeak")) {
      settings["autoSystemWfpBlockLeak"] = runtimeSettings.at("autoSystemWfpBlockLeak");
    }
  } else {
    // The tunnel turns into a SOCKS inbound here. Settings made for another protocol are dropped,
    // while those of a SOCKS inbound are kept with the runtime values written over them.
    Json settings = Json::object();
    if (tun->value("protocol", Json()) == "socks") settings = objectOf(*tun, "settings");
    for (const auto& [key, value] : runtimeSettings.items()) settings[key] = value;
    (*tun)["protocol"] = runtime.at("protocol");
    (*tun)["listen"] = runtime.at("listen");
    (*tun)["port"] = runtime.at("port");
    (*tun)["settings"] = std::move(settings);
  }
  if (includeLanProxy) {
    inbounds.push_back(createLanProxyInbound(f.lanProxyPort, fakeDns).toJson());
    Json& routing = objectOf(copy, "routing");
    Json rules = routing.contains("rules") && !routing["rules"].is_null() ? routing["rules"] : Json::array();
    if (!rules.is_array()) throw FormatError("rules must be an object array");
    const std::vector<XrayRoutingRule> block = lanLoopbackBlockRules();
    // Inserting at the front in reverse keeps the block rules in their own order. They must
    // precede the document's rules, because the first match wins and an earlier rule could let a
    // LAN client through to loopback.
    for (auto rule = block.rbegin(); rule != block.rend(); ++rule) rules.insert(rules.begin(), rule->toJson());
    routing["rules"] = std::move(rules);
  }
  copy["inbounds"] = Json(inbounds);

  Json& env = objectOf(copy, "env");
  // A file descriptor number means something only in the process that opened it, so one carried in
  // by a document is dropped.
  env.erase("xray.tun.fd");
  env.erase("XRAY_TUN_FD");
  const std::string dat = datDirectory();
  env["xray.location.asset"] = dat;
  env["xray.location.cert"] = dat;

  copy.erase("geodata");
  // The log, stats and metrics sections are replaced whole, not merged. Metrics listen on
  // loopback, so other devices cannot reach them.
  copy["log"] = runtimeLog(options).toJson();
  copy["stats"] = Json::object();
  copy["metrics"] = Json{{"listen", "127.0.0.1:" + std::to_string(f.metricsPort)}};

  Json& policy = objectOf(copy, "policy");
  Json& system = objectOf(policy, "system");
  const Json stats = runtimeStatsPolicy().toJson();
  // Members of the system policy that the app does not set are kept. The per-user counters below
  // are turned off in each level that is an object.
  for (const auto& [key, value] : stats.items()) system[key] = value;
  if (auto levels = policy.find("levels"); levels != policy.end() && levels->is_object()) {
    for (auto& [key, level] : levels->items()) {
      if (!level.is_object()) continue;
      level["statsUserUplink"] = false;
      level["statsUserDownlink"] = false;
    }
  }

  Json& dns = objectOf(copy, "dns");
  // With IPv6 off, UseIPv4 keeps IPv6 addresses out of the answers. Server objects get the same
  // value so that none keeps a differing one; servers written as plain strings have no such
  // member.
  const char* strategy = f.ipv6 ? "UseIP" : "UseIPv4";
  dns["queryStrategy"] = strategy;
  if (auto servers = dns.find("servers"); servers != dns.end() && !servers->is_null()) {
    if (!servers->is_array()) throw FormatError("servers must be an array");
    for (Json& server : *servers) {
      if (server.is_object()) server["queryStrategy"] = strategy;
    }
  }

  // The true keeps the domainStrategy values the document chose, whereas nodes of the normal shape
  // lose theirs.
  applyOutboundPolicy(outbounds, options, true);
  copy["outbounds"] = Json(outbounds);
  return copy;
}

}  // namespace tovik::ConnectionCompiler
