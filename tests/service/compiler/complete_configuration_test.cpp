// Complete configurations (raw, provider, advanced custom) fitted to the running system, and
// the tunnel adapters they pass through first.

#include <gtest/gtest.h>

#include <functional>

#include "compiler_fixtures.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/compiler/vpn_config_adapter.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"

namespace tovik {
namespace {

using test::options;
using test::optionFields;

// Catches FormatError alone, so another exception type fails the test. An empty result means that
// nothing was refused, which is why "" in the tables below stands for an accepted document.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatError& error) {
    return error.message();
  }
  return "";
}

// Runs the fitting by itself, past the steps that compile puts before it. lan is passed beside the
// options and does not follow from runtime, so the LAN cases set both.
Json fitted(const char* raw, const RuntimeOptions& runtime = options(), bool lan = false) {
  return ConnectionCompiler::rawRuntimeMap(Json::parse(raw), runtime, lan);
}

TEST(CompleteConfigurationTest, RefusalTable) {
  RuntimeOptions::Fields msix = optionFields();
  msix.windowsMode = WindowsMode::msix;
  RuntimeOptions::Fields linux = optionFields();
  linux.platform = ConnectionPlatform::linux;
  RuntimeOptions::Fields macos = optionFields();
  macos.platform = ConnectionPlatform::macos;
  RuntimeOptions::Fields lan = optionFields();
  lan.lanProxyEnabled = true;
  struct Case {
    const char* name;
    const char* raw;
    RuntimeOptions::Fields fields;
    bool lanProxy;
    const char* message;
  };
  // Ports may be ranges: 10000-20001 just reaches the metrics port 20001 at its upper end, and
  // 11000-12000 covers the LAN port. The SOCKS port 20002 is reserved in msix mode only, so the
  // same inbound passes with the default options and is refused with msix. Local DNS URLs are
  // likewise refused on Windows and Linux but pass on macOS.
  const Case cases[] = {
      {"local DNS on windows", R"({"dns":{"servers":["https+local://1.1.1.1/dns-query"]}})", optionFields(), false,
       "Local DNS URLs cannot use the required network interface"},
      {"local DNS object on linux", R"({"dns":{"servers":[{"address":"tcp+local://1.1.1.1"}]}})", linux, false,
       "Local DNS URLs cannot use the required network interface"},
      {"local DNS elsewhere", R"({"dns":{"servers":["https+local://1.1.1.1/dns-query"]}})", macos, false, ""},
      {"outbounds not a list", R"({"outbounds":{}})", optionFields(), false, "outbounds must be an object array"},
      {"inbound not an object", R"({"inbounds":[1]})", optionFields(), false, "inbounds must be an object array"},
      {"LAN tag taken", R"({"inbounds":[{"tag":"app-lan-proxy","protocol":"socks"}]})", lan, true,
       "The LAN proxy inbound tag is App-managed"},
      {"LAN port taken", R"({"inbounds":[{"tag":"s","protocol":"socks","port":"11000-12000"}]})", lan, true,
       "LAN proxy port conflicts with a configuration inbound"},
      {"user TUN inbound", R"({"inbounds":[{"tag":"mine","protocol":"tun"}]})", optionFields(), false,
       "Use the App-managed tunIn tunnel"},
      {"range over metrics", R"({"inbounds":[{"tag":"s","protocol":"socks","port":"10000-20001"}]})", optionFields(),
       false, "Raw inbound conflicts with an App-managed port"},
      {"socks port clash only in msix (exe)", R"({"inbounds":[{"tag":"s","protocol":"socks","port":20002}]})",
       optionFields(), false, ""},
      {"socks port clash only in msix (msix)", R"({"inbounds":[{"tag":"s","protocol":"socks","port":20002}]})", msix,
       false, "Raw inbound conflicts with an App-managed port"},
      {"two tunnels", R"({"inbounds":[{"tag":"tunIn","protocol":"tun"},{"tag":"tunIn","protocol":"tun"}]})",
       optionFields(), false, "Only one App-managed tunIn is allowed"},
      {"tunnel of another protocol", R"({"inbounds":[{"tag":"tunIn","protocol":"socks"}]})", optionFields(), false,
       "tunIn must use the tun protocol"},
      {"env not an object", R"({"env":"x"})", optionFields(), false, "env must be an object"},
      {"policy system not an object", R"({"policy":{"system":[]}})", optionFields(), false, "system must be an object"},
      {"sockopt not an object", R"({"outbounds":[{"protocol":"freedom","streamSettings":{"sockopt":1}}]})",
       optionFields(), false, "sockopt must be an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { fitted(c.raw, RuntimeOptions(c.fields), c.lanProxy); }), c.message);
  }
  EXPECT_EQ(errorOf([] { ConnectionCompiler::parseRawJson("[1]"); }), "Raw configuration must be an object");
}

TEST(CompleteConfigurationTest, NullListsAreRefusedNotReadAsEmpty) {
  // The tunnel adapter leaves such documents alone, so accepting them would run the core
  // without the tunnel-DNS rule. With DNS servers of its own the document reaches the fitting;
  // without, the default-DNS step meets the null first.
  ConnectionSettings expert;
  expert.expert = true;
  // The wording tells which step refused a list: "object array" comes from the fitting, plain
  // "array" from the default-DNS step that runs when the document names no servers.
  const struct {
    const char* raw;
    const char* message;
  } cases[] = {
      {R"({"dns":{"servers":["1.1.1.1"]},"inbounds":null})", "inbounds must be an object array"},
      {R"({"dns":{"servers":["1.1.1.1"]},"outbounds":null})", "outbounds must be an object array"},
      {R"({"dns":{"servers":["1.1.1.1"]},"routing":null})", "routing must be an object"},
      {R"({"dns":{"servers":["1.1.1.1"]},"routing":{"rules":null}})", "rules must be an object array"},
      {R"({"inbounds":null})", "inbounds must be an array"},
      {R"({"outbounds":null})", "outbounds must be an array"},
      {R"({"routing":{"rules":null}})", "rules must be an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    const Json raw = Json::parse(c.raw);
    EXPECT_EQ(
        errorOf([&] { ConnectionCompiler::compile(nullptr, {}, options(), raw, RegionCatalog::empty(), expert); }),
        c.message);
  }
  // An absent list still reads as empty, and the result routes the tunnel's DNS.
  const Json compiled =
      Json::parse(ConnectionCompiler::compile(nullptr, {}, options(), Json::parse(R"({"dns":{"servers":["1.1.1.1"]}})"),
                                              RegionCatalog::empty(), expert)
                      .configuration);
  // Index 0 matters: Xray takes the first rule that matches, so a user rule ahead of this one
  // could catch the tunnel's DNS.
  EXPECT_EQ(compiled["routing"]["rules"][0]["port"], "53");
}

TEST(CompleteConfigurationTest, PortIncludes) {
  struct Case {
    Json value;
    int port;
    bool covered;
  };
  // Numbers must match exactly, and 1080.5 is not cut down to 1080. Text is a comma list of ports
  // and ranges, both ends included, with blanks ignored: " 80, 1000-1100 " covers 1050. An
  // unreadable part is passed over without spoiling the rest, so "x,443" covers 443, and "x" does
  // not turn into port 0.
  const Case cases[] = {
      {1080, 1080, true},
      {1080, 1081, false},
      {"10000-20000", 10000, true},
      {"10000-20000", 20000, true},
      {"10000-20000", 20001, false},
      {" 80, 1000-1100 ", 1050, true},
      {"x,443", 443, true},
      {"x", 0, false},
      {nullptr, 1, false},
      {"1-2-3", 2, true},
      {1080.5, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump() + " " + std::to_string(c.port));
    EXPECT_EQ(ConnectionCompiler::portIncludes(c.value, c.port), c.covered);
  }
}

// A document without inbounds has no tunnel for the system's traffic to enter by, so the fitting
// adds one and writes the interface name from the options into it.
TEST(CompleteConfigurationTest, RawWithoutInboundsGetsTheTunnelFirst) {
  const Json json = fitted(R"({"outbounds":[]})");
  ASSERT_EQ(json["inbounds"].size(), 1u);
  EXPECT_EQ(json["inbounds"][0]["tag"], "tunIn");
  EXPECT_EQ(json["inbounds"][0]["settings"]["autoOutboundsInterface"], "Ethernet");
}

TEST(CompleteConfigurationTest, UserTunnelKeepsLeakBlockButTakesRuntimeSettings) {
  // Holds a value of the user's in each field of interest, so the result shows which side wins:
  // mtu 9000 becomes 1500 and the gateway is replaced, while the leak block and the sniffing stay.
  const char* raw =
      R"({"inbounds":[{"tag":"tunIn","protocol":"tun","settings":{"mtu":9000,"autoSystemWfpBlockLeak":["x"],)"
      R"("gateway":["10.0.0.1/8"]},"sniffing":{"enabled":false}}]})";
  const Json windows = fitted(raw)["inbounds"][0];
  EXPECT_EQ(windows["settings"]["mtu"], 1500);
  EXPECT_EQ(windows["settings"]["name"], "VelmoraTun");
  EXPECT_EQ(windows["settings"]["autoSystemWfpBlockLeak"], Json::parse(R"(["x"])"));
  EXPECT_EQ(windows["settings"]["gateway"], Json::parse(R"(["198.18.0.1/15","fc00::1/64"])"));
  EXPECT_EQ(windows["sniffing"], Json::parse(R"({"enabled":false})"));
  RuntimeOptions::Fields macos = optionFields();
  macos.platform = ConnectionPlatform::macos;
  const Json other = fitted(raw, RuntimeOptions(macos))["inbounds"][0];
  EXPECT_FALSE(other["settings"].contains("gateway"));
}

TEST(CompleteConfigurationTest, ApplicationOwnsLogStatsMetricsAndDnsStrategy) {
  const Json json =
      fitted(R"({"log":{"loglevel":"debug"},"stats":{"x":1},"metrics":{"listen":"0.0.0.0:1"},"geodata":{},)"
             R"("policy":{"levels":{"0":{"statsUserUplink":true},"1":5}},)"
             R"("dns":{"servers":[{"address":"8.8.8.8"},"8.8.4.4"]},"env":{"xray.tun.fd":"3","keep":"1"}})");
  EXPECT_FALSE(json.contains("geodata"));
  EXPECT_EQ(json["stats"], Json::object());
  EXPECT_EQ(json["metrics"]["listen"], "127.0.0.1:20001");
  EXPECT_EQ(json["log"]["loglevel"], "warning");
  // Level 0 asked for user statistics and gets both switched off. Level 1 is a bare 5 instead of
  // an object and is handed on untouched, with no refusal at this stage.
  EXPECT_EQ(json["policy"]["levels"]["0"], Json::parse(R"({"statsUserUplink":false,"statsUserDownlink":false})"));
  EXPECT_EQ(json["policy"]["levels"]["1"], 5);
  EXPECT_EQ(json["policy"]["system"]["statsInboundUplink"], true);
  EXPECT_EQ(json["dns"]["servers"][0]["queryStrategy"], "UseIP");
  // Only a server written as an object can carry a query strategy; a plain address stays as it is.
  EXPECT_EQ(json["dns"]["servers"][1], "8.8.4.4");
  // xray.tun.fd from the document is dropped, an unrelated variable stays, and the two location
  // entries are added.
  EXPECT_EQ(json["env"], Json::parse(R"({"keep":"1","xray.location.asset":"dat","xray.location.cert":"dat"})"));
}

TEST(CompleteConfigurationTest, SemanticFormIgnoresName) {
  const Json a = Json::parse(R"({"name":"a","outbounds":[{"tag":"x","protocol":"freedom"}]})");
  Json b = a;
  b["name"] = "b";
  // Two configurations that differ in name alone count as the same, so a rename is no change to
  // what would run.
  EXPECT_EQ(ConnectionCompiler::rawSemanticJson(a, options()), ConnectionCompiler::rawSemanticJson(b, options()));
}

TEST(CompleteConfigurationTest, ProviderInboundsListenOnLoopbackOnly) {
  const Json config = Json::parse(
      R"({"inbounds":[{"tag":"t","protocol":"tun"},{"tag":"open","protocol":"socks","listen":"0.0.0.0","port":1081},)"
      R"({"tag":"none","protocol":"http","port":1082},{"tag":"v6","protocol":"http","listen":"::1","port":1083},)"
      R"({"tag":"sock","protocol":"socks","listen":"/run/x.sock"}],"outbounds":[]})");
  const ResolvedProfile profile(config, 1, "P", 1);
  const Json json = parseJson(ConnectionCompiler::compile(nullptr, {}, options(), std::nullopt, RegionCatalog::empty(),
                                                          ConnectionSettings{}, std::nullopt, profile)
                                  .configuration);
  std::map<std::string, Json> listen;
  for (const Json& inbound : json["inbounds"]) listen[inbound["tag"]] = inbound.value("listen", Json());
  EXPECT_EQ(listen["open"], "127.0.0.1");
  // Xray listens on all addresses when listen is left out, so the missing key has to be filled in
  // and not passed over.
  EXPECT_EQ(listen["none"], "127.0.0.1");
  EXPECT_EQ(listen["v6"], "::1");
  EXPECT_EQ(listen["sock"], "/run/x.sock");
  // A user's own raw configuration stays as written.
  ConnectionSettings expert;
  expert.expert = true;
  Json own = config;
  // The first inbound is a tunnel not tagged tunIn, which a raw configuration may not bring. After
  // it is gone the application's tunnel takes index 0, hence "open" at index 1 below.
  own["inbounds"].erase(0);
  const Json raw =
      parseJson(ConnectionCompiler::compile(nullptr, {}, options(), own, RegionCatalog::empty(), expert).configuration);
  EXPECT_EQ(raw["inbounds"][1]["tag"], "open");
  EXPECT_EQ(raw["inbounds"][1]["listen"], "0.0.0.0");
}

TEST(CompleteConfigurationTest, AdvancedRouteWithLanProxy) {
  RuntimeOptions::Fields lan = optionFields();
  lan.lanProxyEnabled = true;
  ConnectionSettings settings;
  settings.trafficMode = TrafficMode::custom;
  // compile takes the profile by pointer, so the parsed document stays in a variable that lasts
  // through the call.
  const auto refused = AdvancedRoutingDocument::parse(
      R"({"outbounds":[{}],"inbounds":[{"tag":"app-lan-proxy","protocol":"socks","port":1}]})", false);
  EXPECT_EQ(errorOf([&] {
              ConnectionCompiler::compile(&refused.profile, {test::server(1)}, RuntimeOptions(lan), std::nullopt,
                                          RegionCatalog::empty(), settings);
            }),
            "The LAN proxy inbound tag is App-managed");
  // This inbound gives a tag only. Its protocol is filled in as tun, and it keeps first place,
  // with the LAN inbound appended at the end.
  const auto route = AdvancedRoutingDocument::parse(R"({"outbounds":[{}],"inbounds":[{"tag":"tunIn"}]})", false);
  const Json json = parseJson(ConnectionCompiler::compile(&route.profile, {test::server(1)}, RuntimeOptions(lan),
                                                          std::nullopt, RegionCatalog::empty(), settings)
                                  .configuration);
  EXPECT_EQ(json["inbounds"].back()["tag"], "app-lan-proxy");
  EXPECT_EQ(json["inbounds"][0]["protocol"], "tun");
  // The blocking rule for the LAN inbound has to come first, as a matching rule ahead of it would
  // win.
  EXPECT_EQ(json["routing"]["rules"][0]["outboundTag"], "block");
  EXPECT_EQ(json["routing"]["rules"][0]["inboundTag"], Json::parse(R"(["app-lan-proxy"])"));
}

TEST(VpnConfigAdapterTest, AdaptingTwiceChangesNothing) {
  const Json raw = Json::parse(R"({"outbounds":[{"tag":"p","protocol":"freedom"}]})");
  const Json once = VpnConfigAdapter::adapt(raw);
  // The second pass must recognise the inbound, rule and outbounds that the first one added;
  // otherwise each pass would add them again.
  EXPECT_EQ(VpnConfigAdapter::adapt(once), once);
  EXPECT_EQ(once["inbounds"][0]["tag"], "tunIn");
  EXPECT_EQ(once["routing"]["rules"][0]["outboundTag"], "app-vpn-dns");
  EXPECT_EQ(once["outbounds"][1], Json::parse(R"({"tag":"app-vpn-dns-direct","protocol":"freedom"})"));
}

TEST(VpnConfigAdapterTest, DnsRouteTable) {
  struct Case {
    const char* name;
    const char* raw;
    const char* message;
    Json firstRuleOutbound;  // null: no rule was added
  };
  // A port 53 rule counts for the tunnel only if it applies to tunIn: one tied to inbound x gets a
  // new rule in front, while one without an inbound tag applies to all inbounds and is enough. A
  // tagged DNS outbound is reused as the target; an untagged one cannot be named in a rule, so
  // app-vpn-dns is needed and must be free.
  const Case cases[] = {
      {"port 53 rule for another inbound",
       R"({"routing":{"rules":[{"port":"53","inboundTag":["x"],"outboundTag":"d"}]}})", "", "app-vpn-dns"},
      {"port 53 rule without inbound tag", R"({"routing":{"rules":[{"port":53,"outboundTag":"d"}]}})", "", nullptr},
      {"own tagged DNS outbound", R"({"outbounds":[{"tag":"mydns","protocol":"dns"}]})", "", "mydns"},
      {"unrelated outbound with the tag", R"({"outbounds":[{"tag":"app-vpn-dns","protocol":"freedom"}]})",
       "The app-vpn-dns outbound tag is App-managed", nullptr},
      {"untagged DNS outbound and the tag taken",
       R"({"outbounds":[{"protocol":"dns"},{"tag":"app-vpn-dns","protocol":"freedom"}]})",
       "The app-vpn-dns outbound tag is App-managed", nullptr},
      {"default DNS tag on an inbound", R"({"inbounds":[{"tag":"app-vpn-default-dns"}]})",
       "Default VPN DNS tags are App-managed", nullptr},
      {"DNS direct outbound reshaped", R"({"outbounds":[{"tag":"app-vpn-dns-direct","protocol":"blackhole"}]})",
       "The VPN DNS direct outbound is App-managed", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json result;
    EXPECT_EQ(errorOf([&] { result = VpnConfigAdapter::adapt(Json::parse(c.raw)); }), c.message);
    // A refused document leaves result null, so there are no rules to look at.
    if (*c.message) continue;
    const Json& first = result["routing"]["rules"][0];
    if (c.firstRuleOutbound.is_null()) {
      EXPECT_EQ(result["routing"]["rules"].size(), 1u);
    } else {
      EXPECT_EQ(first["outboundTag"], c.firstRuleOutbound);
      EXPECT_EQ(first["inboundTag"], Json::parse(R"(["tunIn"])"));
    }
  }
}

TEST(VpnConfigAdapterTest, DefaultDns) {
  const Json result =
      VpnConfigAdapter::withDefaultDns(Json::parse(R"({"dns":{"servers":[]}})"), "8.8.8.8", "2001:4860:4860::8888");
  // An empty server list counts as none, so both defaults go in. The IPv6 address stands in
  // brackets because its colons would otherwise read as a port separator.
  EXPECT_EQ(result["dns"]["servers"],
            Json::parse(R"([{"address":"tcp://8.8.8.8","tag":"app-vpn-default-dns"},)"
                        R"({"address":"tcp://[2001:4860:4860::8888]","tag":"app-vpn-default-dns"}])"));
  // Both servers share one tag, so a single rule is enough to send their queries to the direct
  // outbound.
  EXPECT_EQ(result["routing"]["rules"][0],
            Json::parse(R"({"type":"field","inboundTag":["app-vpn-default-dns"],"outboundTag":"app-vpn-dns-direct"})"));
  const Json kept = Json::parse(R"({"dns":{"servers":["1.1.1.1"]}})");
  EXPECT_EQ(VpnConfigAdapter::withDefaultDns(kept, "8.8.8.8"), kept);
}

TEST(RemnawaveAdapterTest, RetagsTunnelAndExtendsProxyRules) {
  // One rule names the tunnel and is renamed together with it; the other names only the SOCKS
  // inbound and gains tunIn, since traffic arriving by the tunnel would otherwise miss the rule.
  const Json profile = Json::parse(
      R"({"inbounds":[{"tag":"ptun","protocol":"tun"},{"tag":"s","protocol":"socks"}],)"
      R"("routing":{"rules":[{"inboundTag":["ptun"],"outboundTag":"a"},{"inboundTag":["s"],"outboundTag":"b"}]}})");
  const Json result = RemnawaveAdapter::adapt(profile);
  EXPECT_EQ(result["inbounds"][0]["tag"], "tunIn");
  const Json& rules = result["routing"]["rules"];
  // The DNS rule is put in front, which moves the profile's own two rules to 1 and 2.
  EXPECT_EQ(rules[0]["outboundTag"], "app-remna-dns");
  EXPECT_EQ(rules[1]["inboundTag"], Json::parse(R"(["tunIn"])"));
  EXPECT_EQ(rules[2]["inboundTag"], Json::parse(R"(["s","tunIn"])"));
  std::vector<std::string> tags;
  for (const Json& outbound : result["outbounds"]) tags.push_back(outbound["tag"]);
  // The profile brings no outbounds, so all four come from the adapter, and their order is part of
  // what is checked: Xray sends traffic that matches no rule to the first outbound, here direct.
  EXPECT_EQ(tags, (std::vector<std::string>{"direct", "block", "app-vpn-dns-direct", "app-remna-dns"}));

  // Without a tunnel to rename, tunIn still takes the first place and carries the sniffing
  // settings of the HTTP inbound.
  const Json withoutTun = RemnawaveAdapter::adapt(
      Json::parse(R"({"inbounds":[{"tag":"h","protocol":"http","sniffing":{"enabled":false}}]})"));
  EXPECT_EQ(withoutTun["inbounds"][0]["tag"], "tunIn");
  EXPECT_EQ(withoutTun["inbounds"][0]["sniffing"], Json::parse(R"({"enabled":false})"));
}

}  // namespace
}  // namespace tovik
