/*
 * Turns resolved servers, a route and the user's settings into the JSON text that the core runs.
 * compile checks that the inputs fit together and then takes one of four ways: a provider profile,
 * an expert's raw document, an advanced route with its slots filled, or the normal shape. The
 * first three end in rawRuntimeMap, which fits a complete document to the running system, while
 * normalShape assembles its document from typed parts. The parts are joined by tags: entries and
 * exits get numbered ones, the balancer picks among them, and rules name a balancer or an
 * outbound. Because the first matching rule wins, the order in which rules are added is part of
 * the result.
 */
#include "service/connect/compiler/connection_compiler.h"

#include <algorithm>
#include <set>

#include "core/ffi/app_host_api.h"
#include "core/model/xray_json.h"
#include "service/connect/compiler/managed_server_dialing.h"
#include "service/connect/compiler/vpn_config_adapter.h"
#include "service/connect/fake_dns.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "service/connect/routing/routing_dns.h"
#include "service/connect/routing/routing_dns_forwarding.h"
#include "service/connect/runtime_inbounds.h"
#include "service/connect/runtime_outbounds.h"
#include "service/connect/text_tools.h"
#include "service/connect/xray_fragment.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik::ConnectionCompiler {

namespace {

// An app store's China-region service endpoints, which must use the proxy even though the
// region goes direct.
constexpr const char* kChinaStoreHost = "full:services.googleapis.cn";
// "domain:" also matches subdomains, while "full:" above matches that one host.
constexpr const char* kChinaStoreSuffix = "domain:xn--ngstr-lra8j.com";

// The result has no target yet; the caller must set outboundTag or balancerTag before using it.
XrayRoutingRule rule(std::vector<std::string> inboundTags, const char* tag) {
  XrayRoutingRule result;
  result.inboundTag = std::move(inboundTags);
  result.ruleTag = tag;
  return result;
}

// Keeps the first position of a value, so lists come out in the order they were built, without
// duplicates.
void addOnce(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// What one traffic mode contributes to the normal shape.
struct ModeChoices {
  // In match order; normalShape places them after the app's own DNS rules.
  std::vector<XrayRoutingRule> rules;
  // An extra outbound for the entries to be connected with; none adds nothing.
  std::optional<Json> fragment;
  RoutingDnsSettings dns;
  RoutingSniffingSettings sniffing;
  RoutingSelectionSettings selection;
  // Needs sniffing to be enabled, which normalShape checks.
  bool fakeDns = false;
  bool directDns = false;
  std::string domainStrategy;
};

// custom may be null except in custom mode, where it is used unchecked; compile refuses a missing
// route before it gets here.
ModeChoices modeChoices(const ConnectionSettings& settings, const RoutingProfileState* custom,
                        const RegionCatalog& regions) {
  ModeChoices choices;
  switch (settings.trafficMode) {
    case TrafficMode::smart: {
      const SmartRoutingSettings& smart = settings.smart;
      choices.rules = smartRules(smart, regions);
      if (smart.fragment()) choices.fragment = XrayFragment::defaultOutbound();
      choices.dns = smart.dns();
      choices.sniffing = smart.sniffing();
      choices.selection = smart.selection();
      choices.fakeDns = smart.fakeDns();
      choices.directDns = smart.directDns();
      // IPIfNonMatch resolves a name that no rule matched and tries the rules again, so the IP
      // rules also catch traffic known only by its domain.
      choices.domainStrategy = "IPIfNonMatch";
      break;
    }
    case TrafficMode::allVpn:
      // Sniffing and selection keep their defaults here, and no user rules, fragment or FakeDNS
      // are added.
      choices.dns = RoutingDnsSettings{};
      choices.dns.proxyResolvers = {RoutingDnsResolver{kDefaultDnsResolverAddress}};
      choices.dns.directResolvers = {RoutingDnsResolver{kDefaultDnsResolverAddress}};
      choices.dns.disableCache = false;
      choices.dns.sameExitOnly = false;
      choices.dns.nonAddressPolicy = NonAddressDnsPolicy::proxy;
      // AsIs matches the name as it came, without a lookup; this mode contributes no rules that
      // would need one.
      choices.domainStrategy = "AsIs";
      break;
    case TrafficMode::custom: {
      const auto& rules = custom->rules();
      for (std::size_t i = 0; i < rules.size(); ++i) {
        XrayRoutingRule tagged = rules[i].xrayJson();
        // The tag follows the rule's position, so the third rule becomes "app-custom-2" and any
        // tag it had is replaced.
        tagged.ruleTag = "app-custom-" + std::to_string(i);
        choices.rules.push_back(std::move(tagged));
      }
      choices.fragment = custom->fragmentOutbound();
      choices.dns = custom->dns();
      choices.sniffing = custom->sniffing();
      choices.selection = custom->selection();
      choices.fakeDns = custom->fakeDns();
      choices.directDns = true;
      choices.domainStrategy = "IPIfNonMatch";
      break;
    }
  }
  return choices;
}

// entries must not be empty, since the first member is used below; compile guarantees this. The
// steps depend on order: nodes are built and linked first, then fitted to the system, and only
// then are the app's own outbounds, DNS and rules added around them.
CompiledConnection normalShape(const RoutingProfileState* custom, const std::vector<ResolvedServer>& entries,
                               const RuntimeOptions& options, const RegionCatalog& regions,
                               const ConnectionSettings& settings, const std::optional<ResolvedServer>& finalExit) {
  const RuntimeOptions::Fields& f = options.fields();
  ModeChoices mode = modeChoices(settings, custom, regions);
  const bool allVpn = settings.trafficMode == TrafficMode::allVpn;

  std::vector<Json> entryNodes;
  std::vector<Json> exitNodes;
  std::vector<std::string> members;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string entryTag = "app-entry-" + std::to_string(i);
    entryNodes.push_back(node(entries[i], entryTag));
    // Each entry gets its own copy of the exit, dialled through it: with two entries, "app-exit-0"
    // runs through "app-entry-0" and "app-exit-1" through "app-entry-1". The exits are then the
    // balancer's members, so traffic leaves at the final server whichever entry is chosen.
    if (finalExit) {
      const std::string exitTag = "app-exit-" + std::to_string(i);
      Json exit = node(*finalExit, exitTag);
      setOutboundDialerProxy(exit, entryTag);
      exitNodes.push_back(std::move(exit));
      members.push_back(exitTag);
    } else {
      members.push_back(entryTag);
    }
  }
  std::vector<Json> others;
  if (mode.fragment) others.push_back(*mode.fragment);
  entryNodes = XrayFragment::connectEntries(entryNodes, others);

  // Xray sends traffic that no rule matched to the first outbound. The exits therefore come before
  // the entries they dial through; in the other order such traffic would leave at an entry.
  std::vector<Json> outbounds = finalExit ? exitNodes : entryNodes;
  if (finalExit) outbounds.insert(outbounds.end(), entryNodes.begin(), entryNodes.end());
  if (mode.fragment) outbounds.push_back(*mode.fragment);
  applyOutboundPolicy(outbounds, options, false);

  const std::optional<std::string> interfaceName =
      options.bindsInterface() ? std::optional<std::string>(f.interfaceName) : std::nullopt;
  // The names returned here feed both the bootstrap DNS servers and the rule that sends their
  // queries out directly.
  const std::vector<std::string> serverDomains =
      ManagedServerDialing::apply(interfaceName, outbounds, f.dialing.effective(f.ipv6));

  // Added after the two steps above, so neither changes it; it takes the interface as an argument
  // instead.
  outbounds.push_back(createFreedomOutbound("direct", interfaceName).toJson());
  outbounds.push_back(createBlackholeOutbound().toJson());
  const RoutingDnsForwarding forwarding = RoutingDnsForwarding::compile(
      mode.dns.nonAddressPolicy, allVpn ? std::optional<std::string>(members.front()) : std::nullopt);
  outbounds.insert(outbounds.end(), forwarding.outbounds.begin(), forwarding.outbounds.end());

  mode.dns.validate(mode.directDns);
  mode.selection.validate();
  // FakeDNS answers with made-up addresses, and sniffing recovers the domain behind a connection
  // to one. Without it the core would know only an address that leads nowhere.
  if (mode.fakeDns && !mode.sniffing.enabled) throw FormatError("FakeDNS requires managed sniffing");

  XrayDns dns = RoutingDns::compile(mode.fakeDns, mode.dns, {mode.rules, mode.directDns, f.ipv6});
  // Bootstrap servers are put ahead of the mode's resolvers, so the names of the proxy servers are
  // tried there first.
  std::vector<XrayDnsServer> servers =
      ManagedServerDialing::bootstrapServers(serverDomains, f.tunDnsIpv4Address, f.ipv6, f.tunDnsIpv6Address);
  if (dns.servers) servers.insert(servers.end(), dns.servers->begin(), dns.servers->end());
  dns.servers = std::move(servers);

  // Asked of the finished DNS section, not of mode.fakeDns, so the inbounds follow the servers
  // that are really in it.
  const bool fakeDnsServer = FakeDns::usesServer(dns);
  std::vector<XrayInbound> inbounds{runtimeInbound(options, fakeDnsServer, mode.sniffing)};
  if (f.lanProxyEnabled) inbounds.push_back(createLanProxyInbound(f.lanProxyPort, fakeDnsServer, mode.sniffing));

  const RoutingSelectionCompilation selection = mode.selection.compile(members, members.front());

  // The order here is deliberate: LAN loopback blocks, the app's own DNS, DNS arriving from the
  // tunnel, the mode's rules, and last the catch-all. If the mode's rules came earlier, a broad
  // one could redirect the core's own DNS queries.
  std::vector<XrayRoutingRule> rules;
  if (f.lanProxyEnabled) {
    const std::vector<XrayRoutingRule> block = lanLoopbackBlockRules();
    rules.insert(rules.end(), block.begin(), block.end());
  }
  // These queries go out directly because a proxy server named by domain cannot be reached until
  // its address is known. Sending them to the proxy would make each wait for the other.
  if (!serverDomains.empty()) {
    XrayRoutingRule bootstrap = rule({"app-dns-bootstrap"}, "app-dns-bootstrap");
    bootstrap.outboundTag = "direct";
    rules.push_back(std::move(bootstrap));
  }
  rules.insert(rules.end(), forwarding.rules.begin(), forwarding.rules.end());
  XrayRoutingRule defaultRule = rule({"app-dns-proxy"}, "app-default");
  defaultRule.balancerTag = "proxy";
  rules.push_back(std::move(defaultRule));
  if (!allVpn) {
    XrayRoutingRule directDns = rule({"app-dns-direct"}, "app-direct-dns");
    directDns.outboundTag = "direct";
    rules.push_back(std::move(directDns));
  }
  // Plain DNS on port 53 goes to "dnsOut" before the mode's rules see it. DNS over TLS on port 853
  // is encrypted, so the core cannot read the queries and they travel through the proxy like other
  // traffic.
  XrayRoutingRule tunnelDns = rule({"tunIn"}, "app-tunnel-dns");
  tunnelDns.port = "53";
  tunnelDns.outboundTag = "dnsOut";
  rules.push_back(std::move(tunnelDns));
  XrayRoutingRule tunnelDot = rule({"tunIn"}, "app-tunnel-dot");
  tunnelDot.port = "853";
  tunnelDot.balancerTag = "proxy";
  rules.push_back(std::move(tunnelDot));
  rules.insert(rules.end(), mode.rules.begin(), mode.rules.end());
  // Without this rule, unmatched traffic would go to the first outbound, a fixed member, and not
  // to the one the balancer finds fastest.
  if (selection.leastPing) {
    std::vector<std::string> tags{"tunIn"};
    if (f.lanProxyEnabled) tags.push_back("app-lan-proxy");
    XrayRoutingRule catchAll = rule(std::move(tags), "app-proxy-catchall");
    catchAll.balancerTag = "proxy";
    rules.push_back(std::move(catchAll));
  }

  XrayJson xray;
  const std::string dat = datDirectory();
  xray.env = XrayEnv{dat, dat};
  xray.log = runtimeLog(options);
  // Must come before the next line, which moves dns away.
  xray.fakedns = FakeDns::poolsFor(dns);
  xray.dns = std::move(dns);
  XrayRouting routing;
  routing.domainStrategy = mode.domainStrategy;
  routing.rules = std::move(rules);
  routing.balancers = std::vector<XrayBalancer>{selection.balancer};
  xray.routing = std::move(routing);
  xray.inbounds = std::move(inbounds);
  xray.outbounds = std::move(outbounds);
  xray.policy = XrayPolicy{runtimeStatsPolicy()};
  xray.stats = XrayStats{};
  xray.metrics = XrayMetrics{"127.0.0.1:" + std::to_string(f.metricsPort)};
  xray.observatory = selection.observatory;
  return CompiledConnection{writeJsonCompact(xray.toJson()), entries, finalExit, std::nullopt};
}

// The entries are tagged and fitted like normal nodes, placed into the route's slots, and the
// filled document then goes through rawRuntimeMap as a raw one would.
CompiledConnection advancedShape(const AdvancedRoutingProfile& route, const std::vector<ResolvedServer>& entries,
                                 const RuntimeOptions& options) {
  const bool lanProxy = options.fields().lanProxyEnabled;
  std::vector<Json> nodes;
  for (std::size_t i = 0; i < entries.size(); ++i) nodes.push_back(node(entries[i], "app-entry-" + std::to_string(i)));
  // The false strips domainStrategy from the nodes alone. rawRuntimeMap applies the policy again
  // to all outbounds but keeps the strategy, so values written in the route itself survive.
  applyOutboundPolicy(nodes, options, false);
  Json document = route.fillSlots(nodes, lanProxy);
  const bool fakeDns = FakeDns::usedByRaw(document);
  Json inbounds = Json::array();
  if (document.contains("inbounds")) {
    if (!document["inbounds"].is_array()) throw FormatError("inbounds must be an object array");
    for (const Json& inbound : document["inbounds"]) {
      if (!inbound.is_object()) throw FormatError("inbounds must be an object array");
      if (inbound.value("tag", Json()) != "tunIn") {
        inbounds.push_back(inbound);
        continue;
      }
      // The placeholder's own members win, so its sniffing replaces the default one.
      Json runtime = runtimeInbound(options, fakeDns).toJson();
      // Whole members are replaced: a placeholder with its own settings drops all of the runtime
      // ones, and rawRuntimeMap later puts back those that belong to the system.
      for (const auto& [key, value] : inbound.items()) runtime[key] = value;
      inbounds.push_back(std::move(runtime));
    }
    document["inbounds"] = std::move(inbounds);
  }
  const Json fitted = rawRuntimeMap(document, options, lanProxy);
  return CompiledConnection{writeJsonCompact(fitted), entries, std::nullopt, std::nullopt};
}

}  // namespace

std::string datDirectory() { return AppHostApi::instance().vpnConstants().datDir().toStdString(); }

// Stops LAN clients from using the proxy to reach services that listen only on this device. There
// are two rules because the conditions within one rule must all match, so a single rule would need
// both the name and an address to fit.
std::vector<XrayRoutingRule> lanLoopbackBlockRules() {
  XrayRoutingRule names;
  names.domain = std::vector<std::string>{"domain:localhost"};
  names.inboundTag = std::vector<std::string>{"app-lan-proxy"};
  names.outboundTag = "block";
  names.ruleTag = "app-lan-localhost";
  XrayRoutingRule addresses;
  // The last two are the IPv4 ranges in IPv6-mapped form: the mapped prefix takes 96 bits, and 96
  // + 8 gives /104.
  addresses.ip =
      std::vector<std::string>{"0.0.0.0/8", "127.0.0.0/8", "::", "::1", "::ffff:0.0.0.0/104", "::ffff:127.0.0.0/104"};
  addresses.inboundTag = std::vector<std::string>{"app-lan-proxy"};
  addresses.outboundTag = "block";
  addresses.ruleTag = "app-lan-loopback";
  return {std::move(names), std::move(addresses)};
}

// The exceptions come first: ads are blocked, and the hosts that must use the proxy are named
// before the direct rules, which could otherwise match them too. With every option off and no
// regions chosen, the lists add nothing.
std::vector<XrayRoutingRule> smartRules(const SmartRoutingSettings& smart, const RegionCatalog& regions) {
  std::vector<std::string> domains;
  if (smart.directPrivate()) addOnce(domains, "geosite:PRIVATE");
  if (smart.directApple()) addOnce(domains, "geosite:APPLE");
  if (smart.directWindows()) {
    addOnce(domains, "geosite:MICROSOFT");
    addOnce(domains, "geosite:BING");
  }
  for (const auto& domain : regions.domainRules(smart.directRegions())) addOnce(domains, domain);
  std::vector<std::string> ips;
  if (smart.directPrivate()) addOnce(ips, "geoip:PRIVATE");
  for (const auto& ip : regions.ipRules(smart.directRegions())) addOnce(ips, ip);

  std::vector<XrayRoutingRule> rules;
  if (smart.blockAds()) {
    XrayRoutingRule ads;
    ads.domain = std::vector<std::string>{"geosite:CATEGORY-ADS-ALL"};
    ads.outboundTag = "block";
    ads.ruleTag = "app-smart-ads";
    rules.push_back(std::move(ads));
  }
  // Standing ahead of the direct rule, this keeps GitHub on the proxy even where the Microsoft
  // list also covers its hosts.
  if (smart.directWindows()) {
    XrayRoutingRule github;
    github.domain = std::vector<std::string>{"geosite:GITHUB"};
    github.balancerTag = "proxy";
    github.ruleTag = "app-smart-github";
    rules.push_back(std::move(github));
  }
  const auto& regionCodes = smart.directRegions();
  // Case is ignored, so "cn" counts as well.
  if (std::any_of(regionCodes.begin(), regionCodes.end(),
                  [](const std::string& code) { return connect_text::equalsIgnoringCase(code, "CN"); })) {
    XrayRoutingRule store;
    store.domain = std::vector<std::string>{kChinaStoreHost, kChinaStoreSuffix};
    store.balancerTag = "proxy";
    store.ruleTag = "app-smart-google-play";
    rules.push_back(std::move(store));
  }
  // With nothing to match, no rule is added, since one without a condition would not be limited to
  // the chosen sites.
  if (!domains.empty()) {
    XrayRoutingRule direct;
    direct.domain = domains;
    direct.outboundTag = "direct";
    direct.ruleTag = "app-smart-direct-domain";
    rules.push_back(std::move(direct));
  }
  // Kept apart from the domain rule, because together a connection would have to match both lists.
  if (!ips.empty()) {
    XrayRoutingRule direct;
    direct.ip = ips;
    direct.outboundTag = "direct";
    direct.ruleTag = "app-smart-direct-ip";
    rules.push_back(std::move(direct));
  }
  return rules;
}

// References to other outbounds are refused because the tags they name belong to another document,
// and the compiler sets its own links between nodes. An empty reference counts as none. The node's
// own tag is replaced, so rules and the balancer can rely on the given one.
Json node(const ResolvedServer& server, const std::string& tag) {
  Json outbound = server.outbound();
  const auto dialer = outboundDialerProxy(outbound);
  const auto proxyTag = outboundProxyTag(outbound);
  if ((dialer && !dialer->empty()) || (proxyTag && !proxyTag->empty())) {
    throw FormatError("Normal nodes cannot reference other outbounds; use Raw for a complete configuration");
  }
  outbound.erase("name");
  outbound["tag"] = tag;
  return outbound;
}

void applyOutboundPolicy(std::vector<Json>& outbounds, const RuntimeOptions& options, bool keepDomainStrategy) {
  for (Json& outbound : outbounds) {
    if (!outbound.is_object()) continue;
    const Json protocol = outbound.value("protocol", Json());
    // Left as they are; a blackhole or loopback outbound, for one, opens no socket that could be
    // bound.
    if (protocol == "blackhole" || protocol == "loopback" || protocol == "dns") continue;
    Json& streamSettings = objectField(outbound, "streamSettings");
    Json& sockopt = objectField(streamSettings, "sockopt");
    // Binding keeps the core's own connections out of the tunnel, which may hold the default
    // route; otherwise they would loop back into it. When not binding, a name left by the document
    // is removed.
    if (options.bindsInterface()) {
      sockopt["interface"] = options.fields().interfaceName;
    } else {
      sockopt.erase("interface");
    }
    if (!keepDomainStrategy) {
      sockopt.erase("domainStrategy");
      auto settings = outbound.find("settings");
      if (settings != outbound.end() && settings->is_object()) settings->erase("domainStrategy");
    }
    // Removes empty shells: an outbound with no socket options loses sockopt, and streamSettings
    // too if it held nothing else.
    if (sockopt.empty()) streamSettings.erase("sockopt");
    if (outbound["streamSettings"].empty()) outbound.erase("streamSettings");
  }
}

// Under msix there is no tunnel device, so traffic enters through a local SOCKS inbound and the
// options below do not apply.
XrayInbound runtimeInbound(const RuntimeOptions& options, bool fakeDns, const RoutingSniffingSettings& sniffing) {
  const RuntimeOptions::Fields& f = options.fields();
  if (options.msix()) return createSocksInbound(std::to_string(f.socksPort), fakeDns, sniffing);
  TunInboundOptions tun;
  tun.sniffing = sniffing;
  if (options.bindsInterface()) {
    tun.gateway = std::vector<std::string>{"198.18.0.1/15"};
    tun.dns = std::vector<std::string>{f.tunDnsIpv4Address};
    tun.autoSystemRoutingTable = std::vector<std::string>{"0.0.0.0/0"};
    // Address, resolver and route are added together, so IPv6 traffic is drawn into the tunnel
    // only when the tunnel has an IPv6 address.
    if (f.ipv6) {
      tun.gateway->push_back("fc00::1/64");
      tun.dns->push_back(f.tunDnsIpv6Address);
      tun.autoSystemRoutingTable->push_back("::/0");
    }
    tun.autoOutboundsInterface = f.interfaceName;
    // The Windows Filtering Platform exists only there, so other platforms leave this option
    // unset.
    if (f.platform == ConnectionPlatform::windows) tun.autoSystemWfpBlockLeak = std::vector<std::string>{"dns"};
  }
  return createTunInbound(fakeDns, tun);
}

// There are three cases. With logging on and files supported, both logs are written at the chosen
// level. With files supported but logging off, only errors are written, at "warning". Without file
// support everything is "none", whatever the user chose.
XrayLog runtimeLog(const RuntimeOptions& options) {
  const RuntimeOptions::Fields& f = options.fields();
  const bool access = f.logEnabled && f.logFilesSupported;
  XrayLog log;
  log.access = access ? f.sessionDirectory + "/access.log" : "none";
  log.error = f.logFilesSupported ? f.sessionDirectory + "/error.log" : "none";
  log.loglevel = access ? f.logLevel : (f.logFilesSupported ? "warning" : "none");
  log.dnsLog = access ? f.dnsLog : false;
  log.maskAddress = f.maskAddress;
  return log;
}

XrayPolicySystem runtimeStatsPolicy() { return XrayPolicySystem{true, true, false, false}; }

// The order of the checks matters: a provider profile and expert mode return early, because a
// complete document has no entries to count. The remaining checks establish what the normal and
// advanced shapes rely on, above all that there is at least one entry.
CompiledConnection compile(const RoutingConfiguration* route, const std::vector<ResolvedServer>& entries,
                           const RuntimeOptions& options, const std::optional<Json>& raw, const RegionCatalog& regions,
                           const ConnectionSettings& settings, const std::optional<ResolvedServer>& finalExit,
                           const std::optional<ResolvedProfile>& profile) {
  if (profile) {
    const ServerSelection& selection = settings.selection;
    // An id is compared only for the kind that names one: the profile's own for a server, its
    // source's for a source. Other kinds match.
    const bool selectionMatches = (selection.kind != SelectionKind::server || selection.id == profile->id()) &&
                                  (selection.kind != SelectionKind::source || selection.id == profile->sourceId());
    if (settings.expert || !selectionMatches || !entries.empty() || finalExit || raw || route) {
      throw FormatError("Provider configuration requires one matching complete profile");
    }
    // A provider's listeners are confined to loopback before anything else is fitted; an expert's
    // raw document below does not pass through this step.
    const Json adapted = loopbackOnlyInbounds(RemnawaveAdapter::adapt(profile->config()));
    return CompiledConnection{writeJsonCompact(fullRuntimeMap(adapted, options)), {}, std::nullopt, profile};
  }
  if (settings.expert) {
    if (!raw || !entries.empty() || finalExit) throw FormatError("Raw configuration is required without normal nodes");
    return CompiledConnection{
        writeJsonCompact(fullRuntimeMap(VpnConfigAdapter::adapt(*raw), options)), {}, std::nullopt, std::nullopt};
  }
  const std::int64_t required =
      settings.requiredEntries(route ? std::optional<std::int64_t>(route->entryCount()) : std::nullopt);
  // A set drops duplicates, so ids 7, 7 and 9 leave two against three entries and are refused
  // below.
  std::set<std::int64_t> ids;
  for (const auto& entry : entries) ids.insert(entry.id());
  // Every normal shape needs at least one member for its balancer; a route or setting that asks for
  // none is refused like any other count that the entries cannot meet.
  if (required < 1 || static_cast<std::int64_t>(entries.size()) != required || ids.size() != entries.size()) {
    throw FormatError("Not enough distinct entry nodes");
  }
  // Only smart mode can ask for a final exit, so in the other modes one that is given anyway is
  // refused.
  const std::optional<std::int64_t> expectedExit =
      settings.trafficMode == TrafficMode::smart ? settings.smart.finalExitId() : std::nullopt;
  const std::optional<std::int64_t> givenExit = finalExit ? std::optional<std::int64_t>(finalExit->id()) : std::nullopt;
  // The exit must be the expected one, or absent in both places. It may not be an entry as well,
  // since the chain would then run from a server to itself.
  if (expectedExit != givenExit || (givenExit && ids.count(*givenExit)))
    throw FormatError("Invalid final exit selection");
  if (settings.selection.kind == SelectionKind::server && entries.front().id() != settings.selection.id) {
    throw FormatError("Fixed server does not match");
  }
  if (settings.trafficMode == TrafficMode::custom) {
    // A null route gives a null cast, so it falls through to the check below.
    if (const auto* advanced = dynamic_cast<const AdvancedRoutingProfile*>(route)) {
      return advancedShape(*advanced, entries, options);
    }
  }
  // Outside custom mode this may be null; modeChoices does not read it there.
  const auto* basic = dynamic_cast<const RoutingProfileState*>(route);
  if (settings.trafficMode == TrafficMode::custom && !basic) throw FormatError("Custom route is required");
  return normalShape(basic, entries, options, regions, settings, finalExit);
}

}  // namespace tovik::ConnectionCompiler
