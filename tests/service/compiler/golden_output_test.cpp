// Complete compiler outputs for the main connection kinds, compared byte for byte with the
// files in data/ (set TOVIK_UPDATE_GOLDEN=1 to rewrite them after a deliberate change), and
// each checked by the core library's configuration test.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "compiler_fixtures.h"
#include "core/ffi/app_host_api.h"
#include "support/core_library.h"
#include "support/run_task.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

using test::options;
using test::optionFields;
using test::server;

// Compiles a fixed set of connections and checks the resulting configuration text in two ways:
// against stored files, and by asking the core library whether it would accept it. Each builder
// function sets up one kind of connection and returns what the compiler makes of it; kCases pairs
// the builders with file names, and both table tests walk that list. The compiler takes the
// routing-data folder from the global AppHostApi instance, which the fixture installs once for the
// suite. Builders therefore have to run inside the fixture's tests and not during static
// initialisation.
struct GoldenCase {
  const char* file;
  std::function<CompiledConnection()> compile;
};

// Shows the argument order the other builders follow: custom route, entry servers, runtime
// options, raw configuration, regions, settings, and then optionally the final exit and a resolved
// profile. Sources that a case does not use are passed as nullptr, nullopt or an empty list.
CompiledConnection allVpnOneServer() {
  return ConnectionCompiler::compile(nullptr, {server(1, "one.example.com")}, options(), std::nullopt,
                                     RegionCatalog::empty(), test::allVpnSettings());
}

// entryCount matches the two servers in the list. The final exit is not one of them: finalExitId 3
// names it and server(3) is passed separately, so the two must agree.
CompiledConnection smartTwoEntriesFinalExit() {
  ConnectionSettings settings;
  settings.trafficMode = TrafficMode::smart;
  SmartRoutingSettings::Fields smart;
  smart.entryCount = 2;
  smart.finalExitId = 3;
  smart.selection.type = "leastPing";
  settings.smart = SmartRoutingSettings(smart);
  RuntimeOptions::Fields fields = optionFields();
  fields.lanProxyEnabled = true;
  return ConnectionCompiler::compile(nullptr, {server(1, "one.example.com"), server(2)}, RuntimeOptions(fields),
                                     std::nullopt, RegionCatalog::empty(), settings, server(3, "exit.example.net"));
}

// Covers the three actions: streaming sets none and keeps the default, local goes direct and ads
// is blocked. ads also has its port as text and a rule tag of its own, so the golden records how
// both are written.
CompiledConnection customBasicThreeRules() {
  RoutingProfileState::Fields fields;
  fields.name = "Work";
  fields.id = 4;
  RoutingRuleState streaming;
  streaming.domain = {"geosite:netflix"};
  RoutingRuleState local;
  local.ip = {"geoip:private"};
  local.action = RoutingRuleAction::direct;
  RoutingRuleState ads;
  ads.domain = {"domain:ads.example.com"};
  ads.port = "443";
  ads.ruleTag = "mine";
  ads.action = RoutingRuleAction::block;
  fields.rules = {streaming, local, ads};
  const RoutingProfileState route(fields);
  ConnectionSettings settings;
  settings.trafficMode = TrafficMode::custom;
  // Has to equal the id of the route passed to compile, here 4.
  settings.customId = 4;
  // route is a local variable passed by address, so the returned connection must not point into
  // it.
  return ConnectionCompiler::compile(&route, {server(1)}, options(), std::nullopt, RegionCatalog::empty(), settings);
}

// Shared by the two raw cases. The settings only select the raw configuration by id; its JSON is
// passed to compile separately.
ConnectionSettings expertSettings() {
  ConnectionSettings settings;
  settings.expert = true;
  settings.rawId = 9;
  return settings;
}

// The raw text has an outbound and nothing else, so the inbounds in the golden come from the
// compiler. The server list is empty because the raw configuration names its own server.
CompiledConnection rawWithoutInbounds() {
  const Json raw = parseJson(R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":)"
                             R"("203.0.113.9","port":443,"users":[{"id":"5783a3e7-e373-51cd-8642-c83782b807c5",)"
                             R"("encryption":"none"}]}]}}]})");
  return ConnectionCompiler::compile(nullptr, {}, options(), raw, RegionCatalog::empty(), expertSettings());
}

// Here the user's text already has a tun inbound with a name, MTU and sniffing, and DNS servers as
// well. The golden fixes how those values combine with the managed ones.
CompiledConnection rawOwnTunInbound() {
  const Json raw =
      parseJson(R"({"inbounds":[{"tag":"tunIn","protocol":"tun","settings":{"name":"mine","mtu":9000,)"
                R"("autoSystemWfpBlockLeak":["dns","ipv6"]},"sniffing":{"enabled":true,"destOverride":["tls"]}}],)"
                R"("outbounds":[{"tag":"out","protocol":"freedom"}],"dns":{"servers":["1.1.1.1"]}})");
  return ConnectionCompiler::compile(nullptr, {}, options(), raw, RegionCatalog::empty(), expertSettings());
}

// The configuration arrives as a resolved profile in the last argument, with default settings and
// no raw JSON. Its routing rules name both inbounds by tag, so a golden difference in an inbound
// should be read together with its rule.
CompiledConnection providerTunAndOpenSocks() {
  const Json config = parseJson(
      R"({"inbounds":[{"tag":"provider-tun","protocol":"tun","settings":{"name":"ptun","mtu":1400}},)"
      R"({"tag":"socks-in","protocol":"socks","listen":"0.0.0.0","port":10808,"settings":{"auth":"noauth","udp":true},)"
      R"("sniffing":{"enabled":true,"destOverride":["http","tls"]}}],)"
      R"("outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"203.0.113.10","port":443,)"
      R"("users":[{"id":"5783a3e7-e373-51cd-8642-c83782b807c5","encryption":"none"}]}]}}],)"
      R"("routing":{"rules":[{"inboundTag":["provider-tun"],"outboundTag":"proxy"},)"
      R"({"inboundTag":["socks-in"],"outboundTag":"proxy"}]}})");
  const ResolvedProfile profile(config, 12, "Provider", 5);
  return ConnectionCompiler::compile(nullptr, {}, options(), std::nullopt, RegionCatalog::empty(), ConnectionSettings{},
                                     std::nullopt, profile);
}

// The tunIn inbound is a placeholder with only a tag and sniffing; protocol and settings are for
// the compiler to fill in. Metadata is not allowed in this text, so id 6 and the name are passed
// beside it, and customId must repeat the 6.
CompiledConnection advancedTemplate() {
  const auto document = AdvancedRoutingDocument::parse(
      R"({"outbounds":[{},{"tag":"local","protocol":"freedom"}],)"
      R"("inbounds":[{"tag":"tunIn","sniffing":{"enabled":true,"destOverride":["http","tls"],"routeOnly":true}}],)"
      R"("routing":{"rules":[{"domain":["geosite:cn"],"outboundTag":"local"}]}})",
      false, 6, std::string("Advanced"));
  ConnectionSettings settings;
  settings.trafficMode = TrafficMode::custom;
  settings.customId = 6;
  return ConnectionCompiler::compile(&document.profile, {server(1)}, options(), std::nullopt, RegionCatalog::empty(),
                                     settings);
}

// Leaves the traffic mode at its default and changes only the fragment switch.
CompiledConnection smartWithFragment() {
  ConnectionSettings settings;
  SmartRoutingSettings::Fields smart;
  smart.fragment = true;
  settings.smart = SmartRoutingSettings(smart);
  return ConnectionCompiler::compile(nullptr, {server(1, "one.example.com")}, options(), std::nullopt,
                                     RegionCatalog::empty(), settings);
}

CompiledConnection bootstrapFromUseIpDialing() {
  // Any strategy but the system's resolves server names inside the core, which then needs
  // bootstrap servers that leave directly.
  RuntimeOptions::Fields fields = optionFields();
  fields.dialing.domainStrategy = ServerDomainStrategy::useIp;
  return ConnectionCompiler::compile(nullptr, {server(1, "one.example.com"), server(2, "two.example.org")},
                                     RuntimeOptions(fields), std::nullopt, RegionCatalog::empty(), [] {
                                       // A lambda called on the spot, so the settings can be built
                                       // inside the argument list. entryCount 2 matches the two
                                       // servers given above.
                                       ConnectionSettings settings;
                                       SmartRoutingSettings::Fields smart;
                                       smart.entryCount = 2;
                                       settings.smart = SmartRoutingSettings(smart);
                                       return settings;
                                     }());
}

// Sniffing stays at its default here; a profile with FakeDNS on and sniffing switched off is
// refused.
CompiledConnection customRouteWithFakeDns() {
  RoutingProfileState::Fields fields;
  fields.name = "Fake";
  fields.id = 8;
  fields.fakeDns = true;
  RoutingRuleState streaming;
  streaming.domain = {"geosite:netflix"};
  fields.rules = {streaming};
  const RoutingProfileState route(fields);
  ConnectionSettings settings;
  settings.trafficMode = TrafficMode::custom;
  settings.customId = 8;
  return ConnectionCompiler::compile(&route, {server(1)}, options(), std::nullopt, RegionCatalog::empty(), settings);
}

// The table calls this with direct and empty, so two goldens differ in input by this one setting.
CompiledConnection smartWithDnsPolicy(NonAddressDnsPolicy policy) {
  ConnectionSettings settings;
  SmartRoutingSettings::Fields smart;
  smart.dns.nonAddressPolicy = policy;
  settings.smart = SmartRoutingSettings(smart);
  return ConnectionCompiler::compile(nullptr, {server(1)}, options(), std::nullopt, RegionCatalog::empty(), settings);
}

// Holds functions, not results, so nothing is compiled until a test calls them. A new entry needs
// its file written by an update run first, or the comparison fails on opening it.
const GoldenCase kCases[] = {
    {"all_vpn_one_server.json", allVpnOneServer},
    {"smart_two_entries_final_exit_least_ping_lan.json", smartTwoEntriesFinalExit},
    {"custom_basic_three_rules.json", customBasicThreeRules},
    {"raw_without_inbounds.json", rawWithoutInbounds},
    {"raw_own_tun_inbound.json", rawOwnTunInbound},
    {"provider_tun_and_open_socks.json", providerTunAndOpenSocks},
    {"advanced_template_placeholder.json", advancedTemplate},
    {"smart_fragment.json", smartWithFragment},
    {"smart_bootstrap_dns_use_ip_dialing.json", bootstrapFromUseIpDialing},
    {"custom_basic_fake_dns.json", customRouteWithFakeDns},
    {"smart_dns_policy_direct.json", [] { return smartWithDnsPolicy(NonAddressDnsPolicy::direct); }},
    {"smart_dns_policy_empty.json", [] { return smartWithDnsPolicy(NonAddressDnsPolicy::empty); }},
};

// The compiler names the routing-data folder of the VPN data directory; the goldens are made
// with an absolute one, as a running application has.
constexpr const char* kDataDirectory = "/home/user/.local/share/Tovik";

class CompilerGoldenOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AppHostApi::Dependencies dependencies;
    // The lambda captures nothing, so the coroutine does not depend on the lambda object staying
    // alive.
    dependencies.tunFilesDirSource = []() -> QCoro::Task<QString> { co_return QString::fromLatin1(kDataDirectory); };
    auto api = std::make_shared<AppHostApi>(std::move(dependencies));
    // The folder is delivered by a coroutine and has to be waited for before the instance is
    // published; otherwise a compile could run before the folder is known.
    test::runTask(api->initTunFilesDir());
    AppHostApi::setInstance(api);
  }
  // Clears the global so that later suites in the same process do not inherit this folder.
  static void TearDownTestSuite() { AppHostApi::setInstance(nullptr); }
};

// Both environment entries must be the data directory plus /dat, that is
// /home/user/.local/share/Tovik/dat. A failure here explains a difference that would otherwise
// show up in many goldens at once.
TEST_F(CompilerGoldenOutput, NameTheAbsoluteRoutingDataFolder) {
  const Json compiled = parseJson(allVpnOneServer().configuration);
  EXPECT_EQ(compiled["env"]["xray.location.asset"], std::string(kDataDirectory) + "/dat");
  EXPECT_EQ(compiled["env"]["xray.location.cert"], std::string(kDataDirectory) + "/dat");
}

QString goldenPath(const char* file) { return test::testDataFile(QString::fromLatin1(file)); }

TEST_F(CompilerGoldenOutput, MatchesStoredBytes) {
  // Only the presence of the variable counts: setting it to 0 or to nothing also rewrites the
  // files.
  const bool update = qEnvironmentVariableIsSet("TOVIK_UPDATE_GOLDEN");
  for (const GoldenCase& golden : kCases) {
    SCOPED_TRACE(golden.file);
    // Compiles before the file is opened, so a builder that throws does not leave its golden
    // truncated.
    const std::string text = golden.compile().configuration;
    QFile file(goldenPath(golden.file));
    if (update) {
      // Opened without the Text flag, here and for reading, so line endings are not translated and
      // the comparison stays byte for byte.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QByteArray::fromStdString(text));
      // An update run writes without comparing, so its success says nothing about the output.
      continue;
    }
    // A missing file ends the test at once, while a mismatch below is recorded and the remaining
    // cases still run.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing golden file";
    EXPECT_EQ(file.readAll().toStdString(), text);
  }
}

TEST_F(CompilerGoldenOutput, AcceptedByCoreConfigurationTest) {
  // testXray returns an empty string for an accepted configuration and an error text otherwise.
  test::CoreLibrary core;
  if (!core.loaded()) GTEST_SKIP() << "core library not built";
  // The test is live: a configuration the core cannot run is refused.
  EXPECT_NE(core.testXray(R"({"outbounds":[{"tag":"a","protocol":"nonsense"}]})"), "");
  for (const GoldenCase& golden : kCases) {
    SCOPED_TRACE(golden.file);
    // Compiles afresh instead of reading the golden, so this check holds even when the stored
    // files are out of date.
    EXPECT_EQ(core.testXray(golden.compile().configuration), "");
  }
}

}  // namespace
}  // namespace tovik
