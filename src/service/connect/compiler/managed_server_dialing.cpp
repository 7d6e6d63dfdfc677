/*
 * Works out which socket options decide how each proxy server is reached, then writes the dialing
 * choice there. Run first walks the outbounds, reading server addresses from their settings or
 * transport and noting a target for each place where the dialing happens: the outbound itself, a
 * nested download section, or the shared fragment outbound. A second pass writes the options into
 * those targets. The names met on the way are normalised by serverDomain and returned, and
 * bootstrapServers turns such a list into DNS servers. Outbounds are addressed by index and JSON
 * pointer, so the list must not be reordered during a run.
 */
#include "service/connect/compiler/managed_server_dialing.h"

#include <QUrl>
#include <algorithm>

#include "service/connect/ip_literal.h"
#include "service/connect/text_tools.h"
#include "service/connect/xray_fragment.h"

namespace tovik::ManagedServerDialing {

namespace {

using Pointer = Json::json_pointer;

// Under this strategy no names are collected and no socket options are created; a run only removes
// happyEyeballs from options that already exist.
constexpr const char* kAsIs = "AsIs";

// A missing member, a wrong type and an empty string give the same result, so callers need no type
// checks of their own.
std::optional<std::string> nonEmptyText(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// The returned pointer points into the given object and stays valid only while that member is
// neither replaced nor removed.
const Json* objectMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return nullptr;
  return &*it;
}

// The added scheme makes a bare "host:port" parse as a URL authority: "vpn.example.com:51820"
// gives "vpn.example.com". Text that does not parse gives an empty string.
std::string urlHost(const std::string& text) {
  return QUrl(QStringLiteral("tcp://") + connect_text::toQString(text)).host().toStdString();
}

// Reads the three layouts a server address can have: WireGuard peer endpoints, a flat "address",
// or the "vnext" and "servers" lists. A flat address wins and the lists are then not read.
// Malformed entries are skipped, so an empty result means no usable address was found.
std::vector<std::string> serverAddresses(const Json& outbound) {
  const Json* settings = objectMember(outbound, "settings");
  if (!settings) return {};
  std::vector<std::string> addresses;
  if (outbound.value("protocol", Json()) == "wireguard") {
    const Json peers = settings->value("peers", Json());
    if (!peers.is_array()) return {};
    for (const Json& peer : peers) {
      if (auto endpoint = nonEmptyText(peer, "endpoint")) {
        const std::string host = urlHost(*endpoint);
        if (!host.empty()) addresses.push_back(host);
      }
    }
    return addresses;
  }
  if (auto address = nonEmptyText(*settings, "address")) return {*address};
  for (const char* list : {"vnext", "servers"}) {
    const Json entries = settings->value(list, Json());
    if (!entries.is_array()) continue;
    for (const Json& entry : entries) {
      if (auto address = nonEmptyText(entry, "address")) addresses.push_back(*address);
    }
  }
  return addresses;
}

// "method" takes precedence and "network" is read only when it is absent or null. The result is
// lower case, so "XHTTP" and "xhttp" compare equal; a value that is not text gives an empty
// string.
std::string network(const Json& streamSettings) {
  Json value = streamSettings.value("method", Json());
  if (value.is_null()) value = streamSettings.value("network", Json());
  return value.is_string() ? connect_text::lowered(value.get<std::string>()) : std::string();
}

// Finds the separate download connection of an xhttp transport and returns its pointer from the
// outbound's root. When "extra" exists it alone is searched, and a downloadSettings beside it is
// ignored; an "extra" that is not an object ends the search.
std::optional<Pointer> downloadSettings(const Json& streamSettings, const Pointer& base) {
  const std::string kind = network(streamSettings);
  if (kind != "xhttp" && kind != "splithttp") return std::nullopt;
  Pointer transport;
  if (objectMember(streamSettings, "xhttpSettings")) {
    transport = base / "xhttpSettings";
  } else if (objectMember(streamSettings, "splithttpSettings")) {
    transport = base / "splithttpSettings";
  } else {
    return std::nullopt;
  }
  Pointer holder = transport;
  const Json& transportObject = streamSettings.at(transport.back());
  if (transportObject.contains("extra")) {
    if (!transportObject.at("extra").is_object()) return std::nullopt;
    holder = transport / "extra";
  }
  const Json& holderObject = holder == transport ? transportObject : transportObject.at("extra");
  if (!objectMember(holderObject, "downloadSettings")) return std::nullopt;
  return holder / "downloadSettings";
}

std::vector<std::string> s3Addresses(const Json& xdriveSettings) {
  const Json* s3 = objectMember(xdriveSettings, "s3");
  if (!s3) return {};
  const auto endpoint = nonEmptyText(*s3, "endpoint");
  if (!endpoint) return {};
  const std::string host = QUrl(connect_text::toQString(*endpoint)).host().toStdString();
  if (host.empty()) return {};
  const auto pathStyle = s3->find("pathStyle");
  if (pathStyle != s3->end() && *pathStyle == false) {
    const Json bucket = s3->value("bucket", Json());
    if (!bucket.is_string()) return {};
    return {bucket.get<std::string>() + "." + host};
  }
  return {host};
}

// Get or create an object member; none when the member holds something else.
Json* objectSlot(Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) {
    object[key] = Json::object();
    return &object[key];
  }
  return it->is_object() ? &*it : nullptr;
}

// One streamSettings-like object to configure. The pointer is relative to the outbound at that
// index, so it survives changes elsewhere in the document.
struct Target {
  std::size_t outbound;
  Pointer pointer;
  bool happyEyeballs;
};

// Holds the state of a single call. Targets and domains accumulate over the outbounds, and the
// class keeps references to its arguments, so it must not outlive them.
class Run {
 public:
  Run(const std::optional<std::string>& interfaceName, std::vector<Json>& outbounds,
      const EffectiveServerDialing& dialing)
      : interfaceName_(interfaceName), outbounds_(outbounds), dialing_(dialing) {
    for (std::size_t i = 0; i < outbounds_.size(); ++i) {
      if (XrayFragment::matches(outbounds_[i])) {
        fragment_ = i;
        break;
      }
    }
  }

  std::vector<std::string> apply() {
    // Targets are gathered before any is written because several servers can share one, and
    // whether it gets happyEyeballs is known only after the last of them was seen.
    for (std::size_t i = 0; i < outbounds_.size(); ++i) applyTo(i);
    for (const Target& target : targets_) configure(target);
    return domains_;
  }

 private:
  bool asIs() const { return dialing_.domainStrategy == kAsIs; }

  void applyTo(std::size_t index) {
    Json& outbound = outbounds_[index];
    if (!outbound.is_object()) return;
    const Json protocol = outbound.value("protocol", Json());
    // These protocols have no proxy server to dial. The fragment outbound is changed only when a
    // server is routed through it.
    if (protocol == "freedom" || protocol == "blackhole" || protocol == "loopback" || protocol == "dns") return;
    std::vector<std::string> addresses = serverAddresses(outbound);
    // A server without streamSettings needs one to hold the socket options. Under AsIs nothing
    // would be written there, so the outbound stays as it was.
    if (!outbound.contains("streamSettings") && !addresses.empty() && !asIs()) {
      outbound["streamSettings"] = Json::object();
    }
    if (!objectMember(outbound, "streamSettings")) return;
    const Pointer base = Pointer("/streamSettings");
    if (protocol == "wireguard") {
      // Entered directly so that the outbound's own options are set even when route moves to the
      // fragment outbound or stops at another dialer. The repeated enter and collect in route add
      // no duplicates.
      enter(index, base, false);
      collect(addresses);
      route(index, base, addresses, false);
      return;
    }
    const Json& streamSettings = outbound.at("streamSettings");
    // This transport connects to its own address or storage endpoint, which replaces the addresses
    // from the protocol settings. If neither is found for it, the earlier addresses stay, except
    // that an s3 service without a usable endpoint leaves none.
    if (network(streamSettings) == "xdrive") {
      if (auto address = nonEmptyText(streamSettings, "address")) {
        addresses = {*address};
      } else if (const Json* xdrive = objectMember(streamSettings, "xdriveSettings");
                 xdrive && xdrive->value("service", Json()) == "s3") {
        addresses = s3Addresses(*xdrive);
      }
    }
    route(index, base, addresses, true);
    const Json& settingsNow = outbounds_[index].at("streamSettings");
    if (const auto download = downloadSettings(settingsNow, base)) {
      if (auto address = nonEmptyText(outbounds_[index].at(*download), "address")) {
        const Json* sockopt = objectMember(settingsNow, "sockopt");
        // With penetrate set, the download connection is handled through the main socket options;
        // otherwise the options inside downloadSettings are the target.
        const bool penetrate = sockopt && sockopt->value("penetrate", Json()) == true;
        route(index, penetrate ? base : *download, {*address}, true);
      }
    }
  }

  // Picks the target that really opens the connection. A dialerProxy hands dialing to another
  // outbound, so only the known fragment outbound is followed; with a different dialer neither
  // options nor names are recorded.
  void route(std::size_t index, const Pointer& pointer, const std::vector<std::string>& addresses, bool supports) {
    if (addresses.empty()) return;
    std::size_t targetIndex = index;
    Pointer targetPointer = pointer;
    const Json* sockopt = objectMember(outbounds_[index].at(pointer), "sockopt");
    if (sockopt && nonEmptyText(*sockopt, "dialerProxy")) {
      if (sockopt->at("dialerProxy") != "fragment" || !fragment_) return;
      Json& fragment = outbounds_[*fragment_];
      if (!fragment.contains("streamSettings")) {
        if (asIs()) return;
        fragment["streamSettings"] = Json::object();
      }
      if (!fragment.at("streamSettings").is_object()) return;
      const Json* fragmentSockopt = objectMember(fragment.at("streamSettings"), "sockopt");
      // A fragment outbound that itself dials through another one does not open the final
      // connection, so the chain is not followed further.
      if (fragmentSockopt && nonEmptyText(*fragmentSockopt, "dialerProxy")) return;
      if (!asIs()) {
        auto settings = fragment.find("settings");
        if (settings != fragment.end() && settings->is_object()) {
          // Removes the outbound's own strategies, leaving the socket option written by configure
          // to decide how the server name is resolved.
          settings->erase("domainStrategy");
          settings->erase("targetStrategy");
        }
      }
      targetIndex = *fragment_;
      targetPointer = Pointer("/streamSettings");
    }
    enter(targetIndex, targetPointer, supports);
    collect(addresses);
  }

  // Keeps one target per outbound and pointer. Support is combined with OR: a WireGuard server
  // (false) and another server (true) sharing the fragment outbound give true.
  void enter(std::size_t index, const Pointer& pointer, bool supports) {
    for (Target& target : targets_) {
      if (target.outbound == index && target.pointer == pointer) {
        target.happyEyeballs = target.happyEyeballs || supports;
        return;
      }
    }
    targets_.push_back({index, pointer, supports});
  }

  void collect(const std::vector<std::string>& addresses) {
    if (asIs()) return;
    for (const auto& address : addresses) {
      // IP addresses give no domain. The search keeps the list free of duplicates and in the order
      // met.
      const auto domain = serverDomain(address);
      if (domain && std::find(domains_.begin(), domains_.end(), *domain) == domains_.end()) domains_.push_back(*domain);
    }
  }

  void configure(const Target& target) {
    Json& streamSettings = outbounds_[target.outbound].at(target.pointer);
    if (!streamSettings.is_object()) return;
    if (asIs()) {
      auto sockopt = streamSettings.find("sockopt");
      if (sockopt != streamSettings.end() && sockopt->is_object()) sockopt->erase("happyEyeballs");
      return;
    }
    // A sockopt member that is not an object is left alone, and the target is skipped.
    Json* sockopt = objectSlot(streamSettings, "sockopt");
    if (!sockopt) return;
    (*sockopt)["domainStrategy"] = dialing_.domainStrategy;
    // Needs both the user's choice and a target that supports it; otherwise a setting already
    // present in the configuration is removed.
    if (dialing_.happyEyeballs && target.happyEyeballs) {
      (*sockopt)["happyEyeballs"] = Json{{"tryDelayMs", 250}};
    } else {
      sockopt->erase("happyEyeballs");
    }
    if (interfaceName_) (*sockopt)["interface"] = *interfaceName_;
  }

  const std::optional<std::string>& interfaceName_;
  std::vector<Json>& outbounds_;
  const EffectiveServerDialing& dialing_;
  std::optional<std::size_t> fragment_;
  std::vector<Target> targets_;
  std::vector<std::string> domains_;
};

}  // namespace

// The address " Example.COM. " becomes "example.com", while "[2001:db8::1]" loses its brackets, is
// recognised as an IP address and gives none.
std::optional<std::string> serverDomain(const std::string& address) {
  std::string text = connect_text::trimmed(address);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (IpLiteral::parse(text)) return std::nullopt;
  if (!text.empty() && text.back() == '.') text.pop_back();
  text = connect_text::lowered(text);
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<std::string> apply(const std::optional<std::string>& interfaceName, std::vector<Json>& outbounds,
                               const EffectiveServerDialing& dialing) {
  return Run(interfaceName, outbounds, dialing).apply();
}

std::vector<XrayDnsServer> bootstrapServers(const std::vector<std::string>& domains, const std::string& tunDnsIpv4,
                                            bool ipv6, const std::string& tunDnsIpv6) {
  if (domains.empty()) return {};
  std::vector<std::string> matchers;
  for (const auto& domain : domains) {
    // The "full:" prefix matches the exact name only, so subdomains of a server name are not sent
    // to these resolvers.
    const std::string matcher = "full:" + domain;
    if (std::find(matchers.begin(), matchers.end(), matcher) == matchers.end()) matchers.push_back(matcher);
  }
  std::vector<std::string> resolvers{tunDnsIpv4};
  if (ipv6) resolvers.push_back(tunDnsIpv6);
  std::vector<XrayDnsServer> servers;
  for (std::size_t i = 0; i < resolvers.size(); ++i) {
    XrayDnsServer server;
    const bool v6 = resolvers[i].find(':') != std::string::npos;
    // A colon marks an IPv6 address, which needs brackets inside a URL.
    server.address = "tcp://" + (v6 ? "[" + resolvers[i] + "]" : resolvers[i]);
    server.domains = matchers;
    // Keeps names outside the matcher list from falling back to this server.
    server.skipFallback = true;
    server.queryStrategy = ipv6 ? "UseIP" : "UseIPv4";
    server.tag = "app-dns-bootstrap";
    // Only the last resolver ends the lookup. With IPv6 on, a failed query to the IPv4 resolver
    // can still go on to the second one.
    if (i + 1 == resolvers.size()) server.finalQuery = true;
    servers.push_back(std::move(server));
  }
  return servers;
}

}  // namespace tovik::ManagedServerDialing
