// The normal shape of the compiler: its refusals, the runtime option checks, and the
// structure of smart, allVpn and basic custom configurations.

#include <gtest/gtest.h>

#include <functional>

#include "compiler_fixtures.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/ip_literal.h"
#include "service/connect/routing/custom/routing_profile_state.h"

namespace tovik {
namespace {

using test::options;
using test::optionFields;
using test::server;

// Runs the action and turns its outcome into text that a table can compare. A FormatError yields
// its bare message, a StateError gets the prefix "state: " so the two kinds cannot be confused,
// and an empty string means nothing was thrown. Exceptions of other types are not caught here and
// fail the test.
std::string formatErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatError& error) {
    return error.message();
  } catch (const StateError& error) {
    return "state: " + error.message();
  }
  return "";
}

// Parses the configuration text back into a document, so the tests check what was serialized
// rather than an intermediate structure.
Json compiled(const CompiledConnection& connection) { return parseJson(connection.configuration); }

// The final exit is given here only as an id. A test that sets it must also pass the matching
// ResolvedServer to compile, which otherwise refuses with "Invalid final exit selection".
ConnectionSettings smartSettings(std::int64_t entries, std::optional<std::int64_t> finalExit = std::nullopt,
                                 const std::string& selection = "roundRobin") {
  ConnectionSettings settings;
  SmartRoutingSettings::Fields smart;
  smart.entryCount = entries;
  smart.finalExitId = finalExit;
  smart.selection.type = selection;
  settings.smart = SmartRoutingSettings(smart);
  return settings;
}

TEST(RuntimeOptionsTest, ChecksInOrder) {
  struct Case {
    const char* name;
    std::function<void(RuntimeOptions::Fields&)> change;
    const char* message;
  };
  // Every case starts from fresh optionFields and applies one change. An empty message means that
  // construction must succeed.
  const Case cases[] = {
      {"equal ports before everything else",
       [](auto& f) {
         // Several faults are set at once here. Only the first check that fails gives its message,
         // so the expected text pins the port comparison ahead of the LAN and interface checks.
         f.socksPort = f.metricsPort;
         f.lanProxyEnabled = true;
         f.lanProxyPort = 80;
         f.interfaceName = "";
       },
       "Runtime ports are invalid"},
      {"LAN port too low", [](auto& f) { f.lanProxyEnabled = true, f.lanProxyPort = 1023; },
       "LAN proxy port must be within 1024–65535"},
      {"LAN port too high", [](auto& f) { f.lanProxyEnabled = true, f.lanProxyPort = 65536; },
       "LAN proxy port must be within 1024–65535"},
      {"LAN port range before the interface",
       [](auto& f) {
         // Port 80 is below 1024 and the interface name is empty as well, so the range message
         // must win over the interface one.
         f.lanProxyEnabled = true;
         f.lanProxyPort = 80;
         f.interfaceName = "";
       },
       "LAN proxy port must be within 1024–65535"},
      {"LAN port on metrics", [](auto& f) { f.lanProxyEnabled = true, f.lanProxyPort = f.metricsPort; },
       "LAN proxy port conflicts with a runtime port"},
      {"LAN port on socks", [](auto& f) { f.lanProxyEnabled = true, f.lanProxyPort = f.socksPort; },
       "LAN proxy port conflicts with a runtime port"},
      {"LAN port ignored while off", [](auto& f) { f.lanProxyPort = 1; }, ""},
      {"no interface on linux",
       [](auto& f) {
         // The platform is set explicitly because the rule depends on it: the same empty name is
         // refused on linux and accepted on macos in the next case.
         f.platform = ConnectionPlatform::linux;
         f.interfaceName = "";
       },
       "Network interface is required"},
      {"no interface needed on macos",
       [](auto& f) {
         f.platform = ConnectionPlatform::macos;
         f.interfaceName = "";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeOptions::Fields fields = optionFields();
    c.change(fields);
    // The braces matter: RuntimeOptions(fields); with parentheses would declare a new variable
    // called fields instead of constructing from the captured one, and no check would run on the
    // changed values.
    EXPECT_EQ(formatErrorOf([&] { RuntimeOptions{fields}; }), c.message);
  }
}

// Each row breaks one precondition of compile and expects the exact refusal. The valid variants
// are covered by the later tests.
TEST(ConnectionCompilerTest, RefusalTable) {
  // For custom mode the number of required entries comes from the route, so this profile asks for
  // two servers while its table row supplies one.
  const RoutingProfileState twoEntryRoute(RoutingProfileState::Fields{.name = "two", .entryCount = 2});
  // A count of zero is refused too, even though an empty entry list would match it numerically.
  const RoutingProfileState emptyRoute(RoutingProfileState::Fields{.name = "none", .entryCount = 0});
  const ResolvedProfile profile(Json{{"outbounds", Json::array()}}, 7, "Provider", 3);
  ConnectionSettings expert;
  expert.expert = true;
  ConnectionSettings fixed = test::allVpnSettings();
  // The selection is pinned to server 2 while the table row supplies server 1, which triggers the
  // fixed server mismatch.
  fixed.selection = ServerSelection::server(2);
  ConnectionSettings otherSource;
  // Source 4 matches neither of the numbers the profile above was built with (7 and 3), so the
  // provider row must be refused.
  otherSource.selection = ServerSelection::source(4);
  ConnectionSettings custom;
  custom.trafficMode = TrafficMode::custom;
  const Json raw = Json{{"outbounds", Json::array()}};
  // The next three outbounds start from a valid VLESS node and get one defect each. Two point to
  // another outbound by tag, through proxySettings and through dialerProxy. A normal node may not
  // do that, since compile writes dialerProxy itself when it builds a chain.
  Json chained = test::vlessOutbound("203.0.113.7");
  chained["proxySettings"] = Json{{"tag", "other"}};
  Json dialing = test::vlessOutbound("203.0.113.7");
  dialing["streamSettings"]["sockopt"] = Json{{"dialerProxy", "other"}};
  Json badStream = test::vlessOutbound("203.0.113.7");
  // Replaces the whole object with a string, so the refusal must come from a type check and not
  // from a failing lookup inside it.
  badStream["streamSettings"] = "tcp";
  ConnectionSettings fakeWithoutSniffing;
  {
    SmartRoutingSettings::Fields smart;
    smart.fakeDns = true;
    smart.sniffing.enabled = false;
    fakeWithoutSniffing.smart = SmartRoutingSettings(smart);
  }

  // Returns a deferred call instead of compiling at once, because the table is built before the
  // loop runs and the throw has to happen inside formatErrorOf.
  const auto compile = [](const RoutingConfiguration* route, std::vector<ResolvedServer> entries,
                          std::optional<Json> rawConfig, const ConnectionSettings& settings,
                          std::optional<ResolvedServer> exit = std::nullopt,
                          std::optional<ResolvedProfile> provider = std::nullopt) {
    // Capturing by value copies the settings object behind the reference parameter too, so
    // temporaries such as {} in the table stay usable later. The route is copied only as a
    // pointer, so the profiles above must outlive the loop.
    return [=] {
      ConnectionCompiler::compile(route, entries, options(), rawConfig, RegionCatalog::empty(), settings, exit,
                                  provider);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  const Case cases[] = {
      {"provider in expert mode", compile(nullptr, {}, std::nullopt, expert, std::nullopt, profile),
       "Provider configuration requires one matching complete profile"},
      {"provider of another source", compile(nullptr, {}, std::nullopt, otherSource, std::nullopt, profile),
       "Provider configuration requires one matching complete profile"},
      {"provider with an entry", compile(nullptr, {server(1)}, std::nullopt, {}, std::nullopt, profile),
       "Provider configuration requires one matching complete profile"},
      {"provider with a raw configuration", compile(nullptr, {}, raw, {}, std::nullopt, profile),
       "Provider configuration requires one matching complete profile"},
      {"expert without raw", compile(nullptr, {}, std::nullopt, expert),
       "Raw configuration is required without normal nodes"},
      {"expert with an entry", compile(nullptr, {server(1)}, raw, expert),
       "Raw configuration is required without normal nodes"},
      {"too few entries", compile(nullptr, {server(1)}, std::nullopt, smartSettings(2)),
       "Not enough distinct entry nodes"},
      {"repeated entries", compile(nullptr, {server(1), server(1)}, std::nullopt, smartSettings(2)),
       "Not enough distinct entry nodes"},
      {"custom route decides the count", compile(&twoEntryRoute, {server(1)}, std::nullopt, custom),
       "Not enough distinct entry nodes"},
      {"custom route without entry slots", compile(&emptyRoute, {}, std::nullopt, custom),
       "Not enough distinct entry nodes"},
      {"final exit missing", compile(nullptr, {server(1)}, std::nullopt, smartSettings(1, 5)),
       "Invalid final exit selection"},
      {"final exit outside smart", compile(nullptr, {server(1)}, std::nullopt, test::allVpnSettings(), server(5)),
       "Invalid final exit selection"},
      {"final exit is an entry", compile(nullptr, {server(5)}, std::nullopt, smartSettings(1, 5), server(5)),
       "Invalid final exit selection"},
      {"fixed server differs", compile(nullptr, {server(1)}, std::nullopt, fixed), "Fixed server does not match"},
      {"custom without route", compile(nullptr, {server(1)}, std::nullopt, custom), "state: Custom route is required"},
      {"chained proxy settings",
       compile(nullptr, {ResolvedServer(1, chained, 0)}, std::nullopt, test::allVpnSettings()),
       "Normal nodes cannot reference other outbounds; use Raw for a complete configuration"},
      {"chained dialer", compile(nullptr, {ResolvedServer(1, dialing, 0)}, std::nullopt, test::allVpnSettings()),
       "Normal nodes cannot reference other outbounds; use Raw for a complete configuration"},
      {"stream settings not an object",
       compile(nullptr, {ResolvedServer(1, badStream, 0)}, std::nullopt, test::allVpnSettings()),
       "streamSettings must be an object"},
      {"fake DNS without sniffing", compile(nullptr, {server(1)}, std::nullopt, fakeWithoutSniffing),
       "FakeDNS requires managed sniffing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row that compiles without error returns an empty string and fails here, since every
    // expected message is non-empty.
    EXPECT_EQ(formatErrorOf(c.action), c.message);
  }
}

TEST(ConnectionCompilerTest, AllVpnWithOneServer) {
  const CompiledConnection result = ConnectionCompiler::compile(nullptr, {server(1)}, options(), std::nullopt,
                                                                RegionCatalog::empty(), test::allVpnSettings());
  const Json json = compiled(result);
  // Stops the test on a wrong count, because entries[0] is read at the end.
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(json["routing"]["domainStrategy"], "AsIs");
  std::vector<std::string> outboundTags;
  for (const Json& outbound : json["outbounds"]) outboundTags.push_back(outbound["tag"]);
  // The order is part of the contract: Xray sends traffic that matches no rule to the first
  // outbound, which here is the VPN entry and not "direct".
  EXPECT_EQ(outboundTags, (std::vector<std::string>{"app-entry-0", "direct", "block", "dnsOut"}));
  // The DNS outbound dials through the entry, so its queries travel inside the tunnel instead of
  // leaving directly.
  EXPECT_EQ(json["outbounds"][3]["streamSettings"]["sockopt"]["dialerProxy"], "app-entry-0");
  std::vector<std::string> ruleTags;
  for (const Json& rule : json["routing"]["rules"]) ruleTags.push_back(rule["ruleTag"]);
  EXPECT_EQ(ruleTags, (std::vector<std::string>{"app-default", "app-tunnel-dns", "app-tunnel-dot"}));
  // The observatory block is still written when nothing needs probing, with an empty selector.
  EXPECT_EQ(json["observatory"], Json::parse(R"({"subjectSelector":[]})"));
  EXPECT_FALSE(json.contains("fakedns"));
  // The outbound of the resolved server is untouched.
  EXPECT_FALSE(result.entries[0].outbound()["streamSettings"].contains("sockopt"));
}

// Two entries and one exit server give two copies of the exit, paired by index: app-exit-0 dials
// through app-entry-0 and app-exit-1 through app-entry-1.
TEST(ConnectionCompilerTest, SmartFinalExitChainsEachExitThroughItsEntry) {
  const CompiledConnection result = ConnectionCompiler::compile(
      nullptr, {server(1), server(2)}, options(), std::nullopt, RegionCatalog::empty(), smartSettings(2, 3), server(3));
  const Json json = compiled(result);
  const Json& outbounds = json["outbounds"];
  EXPECT_EQ(outbounds[0]["tag"], "app-exit-0");
  EXPECT_EQ(outbounds[1]["tag"], "app-exit-1");
  EXPECT_EQ(outbounds[2]["tag"], "app-entry-0");
  EXPECT_EQ(outbounds[3]["tag"], "app-entry-1");
  EXPECT_EQ(outbounds[0]["streamSettings"]["sockopt"]["dialerProxy"], "app-entry-0");
  EXPECT_EQ(outbounds[1]["streamSettings"]["sockopt"]["dialerProxy"], "app-entry-1");
  const Json& balancer = json["routing"]["balancers"][0];
  // The balancer picks among the exits and not the entries. Choosing an exit also fixes its entry
  // through dialerProxy, whereas choosing an entry would skip the final exit.
  EXPECT_EQ(balancer["selector"], Json::parse(R"(["app-exit-0","app-exit-1"])"));
  EXPECT_EQ(balancer["fallbackTag"], "app-exit-0");
  // Guards the dereference on the next line.
  ASSERT_TRUE(result.finalExit);
  EXPECT_EQ(result.finalExit->id(), 3);
}

// The catch-all rule needs both conditions, leastPing and more than one member. With either
// missing, the rule is absent and the observatory has nothing to probe.
TEST(ConnectionCompilerTest, CatchAllRuleOnlyWithLeastPingOverSeveralMembers) {
  RuntimeOptions::Fields lan = optionFields();
  lan.lanProxyEnabled = true;
  struct Case {
    const char* name;
    std::int64_t entries;
    const char* selection;
    bool lanProxy;
    Json catchAllTags;  // null: no catch-all rule
  };
  const Case cases[] = {
      {"round robin", 2, "roundRobin", false, nullptr},
      {"least ping, one member", 1, "leastPing", false, nullptr},
      {"least ping, two members", 2, "leastPing", false, Json::parse(R"(["tunIn"])")},
      {"least ping with LAN proxy", 2, "leastPing", true, Json::parse(R"(["tunIn","app-lan-proxy"])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResolvedServer> entries;
    // Ids run from 1 to the requested count and are distinct, as compile refuses repeated servers.
    for (std::int64_t i = 1; i <= c.entries; ++i) entries.push_back(server(i));
    const Json json = compiled(
        ConnectionCompiler::compile(nullptr, entries, c.lanProxy ? RuntimeOptions(lan) : options(), std::nullopt,
                                    RegionCatalog::empty(), smartSettings(c.entries, std::nullopt, c.selection)));
    // Xray applies the first matching rule, so a catch-all placed before other rules would hide
    // them. That is why only the last position is examined.
    const Json& last = json["routing"]["rules"].back();
    if (c.catchAllTags.is_null()) {
      EXPECT_NE(last["ruleTag"], "app-proxy-catchall");
      EXPECT_EQ(json["observatory"], Json::parse(R"({"subjectSelector":[]})"));
    } else {
      EXPECT_EQ(last["ruleTag"], "app-proxy-catchall");
      // The tunnel inbound is always covered in these rows, and the LAN inbound joins it only when
      // the LAN proxy is on.
      EXPECT_EQ(last["inboundTag"], c.catchAllTags);
    }
  }
}

// Whether a block rule of the LAN proxy matches the destination, read the way the core reads
// "domain:" (the name or a subdomain of it) and CIDR matchers.
bool blocksDestination(const Json& rule, const std::string& destination) {
  // A rule without a domain or ip list is read as having an empty one, so one function serves both
  // the name rule and the address rule.
  for (const Json& domain : rule.value("domain", Json::array())) {
    // Cuts off the first seven characters unchecked, so each matcher is expected to begin with
    // "domain:".
    const std::string suffix = domain.get<std::string>().substr(std::string("domain:").size());
    // The added dot keeps the match on label borders: "db.localhost" ends with ".localhost" and
    // matches, "notlocalhost" does not.
    if (destination == suffix || destination.ends_with("." + suffix)) return true;
  }
  // A destination that is not an address literal can match by name only, so it stops here.
  const auto address = IpLiteral::parse(destination);
  if (!address) return false;
  for (const Json& network : rule.value("ip", Json::array())) {
    const std::string text = network.get<std::string>();
    const auto slash = text.find('/');
    const auto base = IpLiteral::parse(text.substr(0, slash));
    // Networks that do not parse or belong to the other address family are skipped, so the byte
    // comparison below works on addresses of one length.
    if (!base || base->ipv6 != address->ipv6) continue;
    // A network without a slash stands for a single address, so all its bits must agree.
    const int bits = slash == std::string::npos ? base->bitLength() : std::stoi(text.substr(slash + 1));
    bool same = true;
    for (int bit = 0; bit < bits && same; ++bit) {
      const int mask = 0x80 >> (bit % 8);
      same = (base->bytes[bit / 8] & mask) == (address->bytes[bit / 8] & mask);
    }
    if (same) return true;
  }
  return false;
}

// Checks the block in two documents, a normal compile and rawRuntimeMap with true as its last
// argument. The expert compile receives the same LAN options but is expected to contain no app-lan
// rules.
TEST(ConnectionCompilerTest, LanProxyCannotReachLoopbackServices) {
  RuntimeOptions::Fields lan = optionFields();
  lan.lanProxyEnabled = true;
  const Json normal = compiled(ConnectionCompiler::compile(nullptr, {server(1)}, RuntimeOptions(lan), std::nullopt,
                                                           RegionCatalog::empty(), smartSettings(1)));
  // The LAN inbound follows the tunnel inbound at index 0, and its port is written as a string.
  EXPECT_EQ(normal["inbounds"][1]["port"], "11024");
  ConnectionSettings expert;
  expert.expert = true;
  const Json raw = compiled(ConnectionCompiler::compile(nullptr, {}, RuntimeOptions(lan),
                                                        Json::parse(R"({"routing":{"rules":[{"port":"1"}]}})"),
                                                        RegionCatalog::empty(), expert));
  const Json withLan = ConnectionCompiler::rawRuntimeMap(
      Json::parse(R"({"routing":{"rules":[{"port":"1","outboundTag":"direct"}]}})"), RuntimeOptions(lan), true);

  const struct {
    const char* destination;
    bool blocked;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"0.0.0.0", true},
      {"0.1.2.3", true},
      {"::1", true},
      {"::", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:0.0.0.0", true},
      {"localhost", true},
      {"db.localhost", true},
      {"10.0.0.1", false},
      {"192.168.1.1", false},
      {"::2", false},
      {"::ffff:8.8.8.8", false},
      {"128.0.0.1", false},
      {"localhost.example", false},
      {"notlocalhost", false},
      {"example.com", false},
  };
  for (const Json* document : {&normal, &withLan}) {
    // The block stands before every other rule and applies to the LAN inbound only.
    const Json& rules = (*document)["routing"]["rules"];
    // Two block rules plus at least one other rule must exist, which also keeps the indexes below
    // in range.
    ASSERT_GE(rules.size(), 3u);
    EXPECT_EQ(rules[0]["ruleTag"], "app-lan-localhost");
    EXPECT_EQ(rules[1]["ruleTag"], "app-lan-loopback");
    for (int i : {0, 1}) {
      EXPECT_EQ(rules[i]["inboundTag"], Json::parse(R"(["app-lan-proxy"])"));
      EXPECT_EQ(rules[i]["outboundTag"], "block");
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.destination);
      // A destination counts as blocked when either rule matches, since names and addresses are
      // held in different rules.
      EXPECT_EQ(blocksDestination(rules[0], c.destination) || blocksDestination(rules[1], c.destination), c.blocked);
    }
  }
  // Without the LAN proxy neither rule appears.
  for (const Json& rule : raw["routing"]["rules"]) EXPECT_FALSE(rule.value("ruleTag", "").starts_with("app-lan"));
}

TEST(ConnectionCompilerTest, Ipv6OffNarrowsTunnelAndDns) {
  RuntimeOptions::Fields fields = optionFields();
  fields.ipv6 = false;
  // Combined with a server given by name instead of by address, this strategy leads compile to add
  // the bootstrap DNS entry checked below.
  fields.dialing.domainStrategy = ServerDomainStrategy::useIp;
  const Json json =
      compiled(ConnectionCompiler::compile(nullptr, {server(1, "one.example.com")}, RuntimeOptions(fields),
                                           std::nullopt, RegionCatalog::empty(), smartSettings(1)));
  const Json& tun = json["inbounds"][0]["settings"];
  // Each of the three lists must hold its IPv4 element alone; a leftover IPv6 gateway, resolver or
  // route would fail the exact comparison.
  EXPECT_EQ(tun["gateway"], Json::parse(R"(["198.18.0.1/15"])"));
  EXPECT_EQ(tun["dns"], Json::parse(R"(["172.19.0.2"])"));
  EXPECT_EQ(tun["autoSystemRoutingTable"], Json::parse(R"(["0.0.0.0/0"])"));
  const Json& bootstrap = json["dns"]["servers"][0];
  EXPECT_EQ(bootstrap["tag"], "app-dns-bootstrap");
  EXPECT_EQ(bootstrap["queryStrategy"], "UseIPv4");
  // In Xray this flag ends the lookup at this server, so a failed bootstrap query does not fall
  // through to the servers after it.
  EXPECT_EQ(bootstrap["finalQuery"], true);
  EXPECT_NE(json["dns"]["servers"][1]["tag"], "app-dns-bootstrap");
  // The bootstrap rule has to be first, because the first match wins and a broader rule ahead of
  // it could claim these lookups.
  EXPECT_EQ(json["routing"]["rules"][0]["ruleTag"], "app-dns-bootstrap");
}

TEST(ConnectionCompilerTest, FakeDnsAddsPoolsAndSniffingOverride) {
  ConnectionSettings settings = smartSettings(1);
  // The settings are changed by copying the fields, editing the copy and building a new object.
  // Sniffing keeps its default here; switching it off would make compile refuse fake DNS, as the
  // refusal table expects.
  SmartRoutingSettings::Fields smart = settings.smart.fields();
  smart.fakeDns = true;
  settings.smart = SmartRoutingSettings(smart);
  const Json json = compiled(
      ConnectionCompiler::compile(nullptr, {server(1)}, options(), std::nullopt, RegionCatalog::empty(), settings));
  EXPECT_EQ(json["fakedns"].size(), 2u);
  // "fakedns" is expected as the last override, after the regular sniffed protocols.
  EXPECT_EQ(json["inbounds"][0]["sniffing"]["destOverride"].back(), "fakedns");
}

TEST(ConnectionCompilerTest, CustomRulesAreRetaggedInOrder) {
  RoutingProfileState::Fields fields{.name = "mine"};
  for (const char* tag : {"a", "b", "c"}) {
    RoutingRuleState rule;
    rule.domain = {std::string("domain:") + tag + ".example"};
    // These tags do not survive: compile replaces them with app-custom- and an index counted from
    // zero, so the three rules become app-custom-0 to app-custom-2.
    rule.ruleTag = tag;
    rule.action = RoutingRuleAction::direct;
    fields.rules.push_back(rule);
  }
  const RoutingProfileState route(fields);
  ConnectionSettings settings;
  settings.trafficMode = TrafficMode::custom;
  const Json json = compiled(
      ConnectionCompiler::compile(&route, {server(1)}, options(), std::nullopt, RegionCatalog::empty(), settings));
  std::vector<std::string> custom;
  for (const Json& rule : json["routing"]["rules"]) {
    // Collects the domains in document order, skipping rules that compile adds itself. Comparing
    // domains instead of tags proves that each rule kept its place.
    if (rule["ruleTag"].get<std::string>().starts_with("app-custom-")) custom.push_back(rule["domain"][0]);
  }
  EXPECT_EQ(custom, (std::vector<std::string>{"domain:a.example", "domain:b.example", "domain:c.example"}));
  // With three rules the last index is 2, and nothing may follow the user's own rules.
  EXPECT_EQ(json["routing"]["rules"].back()["ruleTag"], "app-custom-2");
  // Unlike the "AsIs" of allVpn mode, this strategy lets Xray resolve a name that matched no rule
  // and try the rules again by address.
  EXPECT_EQ(json["routing"]["domainStrategy"], "IPIfNonMatch");
}

TEST(SmartRulesTest, DirectCategoriesAndRegions) {
  SmartRoutingSettings::Fields fields;
  // The catalog is empty, so "cn" adds nothing to the lists expected below; they hold only the
  // built-in categories.
  fields.directRegions = {"cn"};
  fields.blockAds = true;
  const auto rules = ConnectionCompiler::smartRules(SmartRoutingSettings(fields), RegionCatalog::empty());
  std::vector<std::string> tags;
  for (const auto& rule : rules) tags.push_back(*rule.ruleTag);
  EXPECT_EQ(tags, (std::vector<std::string>{"app-smart-ads", "app-smart-github", "app-smart-google-play",
                                            "app-smart-direct-domain", "app-smart-direct-ip"}));
  // The GitHub rule goes to a balancer and stands ahead of the direct rules, so it is decided
  // before the broader direct lists, which include MICROSOFT.
  EXPECT_EQ(rules[1].balancerTag, "proxy");
  EXPECT_EQ(*rules[3].domain,
            (std::vector<std::string>{"geosite:PRIVATE", "geosite:APPLE", "geosite:MICROSOFT", "geosite:BING"}));
  EXPECT_EQ(*rules[4].ip, (std::vector<std::string>{"geoip:PRIVATE"}));

  fields = {};
  // Regions are cleared explicitly, so the case does not depend on their default. With no direct
  // target left, the GitHub and Google Play rules must vanish as well, since the result is
  // expected to be completely empty.
  fields.directRegions = {};
  fields.directPrivate = fields.directApple = fields.directWindows = false;
  EXPECT_TRUE(ConnectionCompiler::smartRules(SmartRoutingSettings(fields), RegionCatalog::empty()).empty());
}

TEST(RuntimeLogTest, Table) {
  struct Case {
    bool enabled;
    bool files;
    const char* access;
    const char* error;
    const char* level;
    bool dnsLog;
  };
  // Every row asks for level "debug" with DNS logging on. Disabled logging still keeps the error
  // file but falls back to "warning" and drops the access and DNS logs. Without file support
  // everything is off, even though logging is enabled.
  const Case cases[] = {
      {true, true, "S/access.log", "S/error.log", "debug", true},
      {false, true, "none", "S/error.log", "warning", false},
      {true, false, "none", "none", "none", false},
  };
  for (const Case& c : cases) {
    RuntimeOptions::Fields fields = optionFields();
    fields.sessionDirectory = "S";
    fields.logEnabled = c.enabled;
    fields.logFilesSupported = c.files;
    fields.logLevel = "debug";
    fields.dnsLog = true;
    // The mask setting passes through unchanged in every row, including those where the logs are
    // reduced or off.
    fields.maskAddress = "full";
    const XrayLog log = ConnectionCompiler::runtimeLog(RuntimeOptions(fields));
    EXPECT_EQ(log.access, c.access);
    EXPECT_EQ(log.error, c.error);
    EXPECT_EQ(log.loglevel, c.level);
    EXPECT_EQ(log.dnsLog, c.dnsLog);
    EXPECT_EQ(log.maskAddress, "full");
  }
}

}  // namespace
}  // namespace tovik
