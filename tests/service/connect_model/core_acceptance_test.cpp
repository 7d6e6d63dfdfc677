// Every builder's output, assembled into complete configurations, must pass the core
// library's configuration test.

#include <gtest/gtest.h>

#if defined(TOVIK_HAS_CORE_LIBRARY) && !defined(_WIN32)

#include "support/core_library.h"
#include "service/connect/fake_dns.h"
#include "service/connect/routing/routing_dns.h"
#include "service/connect/routing/routing_dns_forwarding.h"
#include "service/connect/routing/routing_selection_settings.h"
#include "service/connect/runtime_inbounds.h"
#include "service/connect/runtime_outbounds.h"
#include "service/connect/xray_fragment.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

using test::CoreLibrary;

// The core's message for a rejected configuration, empty when it is accepted.
std::string testXray(CoreLibrary& library, const Json& configuration) {
  // The configuration is handed over as JSON text, so what is tested is the written form and not
  // the builder objects.
  return library.testXray(writeJsonIndented(configuration));
}

// Sends the outbound through a stored row and back, so the entries have the form that database
// rows yield. The tag is given as "name" and comes back as the outbound's "tag", which is what the
// routing rules and the balancer refer to.
Json entry(const char* tag, const char* address) {
  const Json outbound =
      parseJson(std::string(R"({"protocol":"vless","settings":{"vnext":[{"address":")") + address +
                R"(","port":443,"users":[{"id":"5783a3e7-e373-51cd-8642-c83782b807c5","encryption":"none"}]}]},)"
                R"("streamSettings":{"network":"tcp","security":"tls"},"name":")" +
                tag + "\"}");
  const auto row = outboundCompanion(outbound, std::string("test server"));
  return readOutboundFromDbData(*row.data, *row.name);
}

// The inputs that differ between callers. The table of assemblies below fills these fields by
// position, so adding or moving one here shifts the meaning of those rows. The defaults are what
// assemble({}) builds.
struct Assembly {
  bool fakeDns = false;
  RoutingDnsSettings dns{};
  std::vector<XrayRoutingRule> rules;
  bool directEnabled = true;
  bool ipv6 = true;
  std::optional<std::string> fixedProxyTag;
  RoutingSelectionSettings selection{};
};

// Builds one complete configuration: entries and helper outbounds first, then DNS, balancer and
// rules, and finally the inbounds. Tags tie the parts together, so a tag that is changed in one
// place must be changed wherever a rule or the balancer names it.
Json assemble(const Assembly& a) {
  const std::vector<Json> entries = {entry("entry-1", "one.example.com"), entry("proxy", "203.0.113.7")};
  // These must be the tags given to the two entries above, since the balancer is compiled from
  // this list and not from the outbounds.
  std::vector<std::string> entryTags = {"entry-1", "proxy"};
  const std::vector<Json> others = {XrayFragment::defaultOutbound()};
  Json outbounds = Json::array();
  for (const Json& outbound : XrayFragment::connectEntries(entries, others)) outbounds.push_back(outbound);
  // The fragment outbound is only an input to connectEntries, so it is added to the list
  // separately here.
  outbounds.push_back(others.front());
  outbounds.push_back(createFreedomOutbound("direct", std::string("eth0")).toJson());
  outbounds.push_back(createBlackholeOutbound().toJson());
  // The result has two halves that belong together: its outbounds are added here and its rules go
  // to the front of the rule list below.
  const auto forwarding = RoutingDnsForwarding::compile(a.dns.nonAddressPolicy, a.fixedProxyTag);
  for (const Json& outbound : forwarding.outbounds) outbounds.push_back(outbound);

  const XrayDns dns = RoutingDns::compile(a.fakeDns, a.dns, {a.rules, a.directEnabled, a.ipv6});
  const auto balancer = a.selection.compile(entryTags, entryTags.front());
  Json rules = Json::array();
  for (const auto& rule : forwarding.rules) rules.push_back(rule.toJson());
  rules.push_back(Json{{"inboundTag", {"tunIn"}}, {"port", "53"}, {"outboundTag", "dnsOut"}});
  for (const auto& rule : a.rules) rules.push_back(rule.toJson());

  Json configuration = Json::object();
  configuration["dns"] = dns.toJson();
  // The pools are derived from the compiled DNS settings, so this must follow their compilation.
  // Without pools the "fakedns" key is not created at all.
  if (const auto pools = FakeDns::poolsFor(dns)) {
    for (const auto& pool : *pools) configuration["fakedns"].push_back(pool.toJson());
  }
  configuration["routing"] =
      Json{{"domainStrategy", "IPIfNonMatch"}, {"rules", rules}, {"balancers", {balancer.balancer.toJson()}}};
  configuration["inbounds"] =
      Json::array({createTunInbound(a.fakeDns, {.gateway = std::vector<std::string>{"172.19.0.1/30"},
                                                .dns = std::vector<std::string>{"172.19.0.2"},
                                                .autoSystemRoutingTable = std::vector<std::string>{"0.0.0.0/0"},
                                                .autoOutboundsInterface = std::string("eth0"),
                                                .autoSystemWfpBlockLeak = std::vector<std::string>{"0.0.0.0/0"}})
                       .toJson(),
                   createLanProxyInbound(11024, a.fakeDns, {false, false, false}).toJson()});
  configuration["outbounds"] = outbounds;
  configuration["observatory"] = balancer.observatory.toJson();
  return configuration;
}

// The rules cover blocking, balancing, direct and fixed outbounds, by domain and by address. The
// word "proxy" is used in two ways: the github rule names a balancer, while the netflix rule names
// the second entry.
std::vector<XrayRoutingRule> sampleRules() {
  std::vector<XrayRoutingRule> rules;
  for (const char* text : {
           R"({"domain":["geosite:category-ads-all"],"outboundTag":"block","ruleTag":"ads"})",
           R"({"domain":["geosite:github"],"balancerTag":"proxy","ruleTag":"github"})",
           R"({"domain":["geosite:private","domain:example.cn"],"outboundTag":"direct","ruleTag":"direct-domain"})",
           R"({"domain":["domain:netflix.com"],"outboundTag":"proxy","ruleTag":"netflix"})",
           R"({"ip":["geoip:private"],"outboundTag":"direct","ruleTag":"direct-ip"})",
       }) {
    rules.push_back(XrayRoutingRule::fromJson(parseJson(text)));
  }
  return rules;
}

// The library is loaded once for the whole suite and shared through the static pointer, so the
// tests here do not each load it again.
class CoreAcceptanceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { library_ = new CoreLibrary(); }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  // A failed assertion in SetUp keeps the test body from running, so the tests may use library_
  // without checking it. The dlerror call is evaluated only when the assertion fails.
  void SetUp() override { ASSERT_TRUE(library_->loaded()) << CoreLibrary::path().toStdString() << ": " << dlerror(); }
  static CoreLibrary* library_;
};

CoreLibrary* CoreAcceptanceTest::library_ = nullptr;

TEST_F(CoreAcceptanceTest, TheCoreRejectsABrokenConfiguration) {
  // Guards the check itself: a rule to an outbound that does not exist must be refused.
  Json broken = assemble({});
  broken["routing"]["rules"].push_back(Json{{"domain", {"a"}}, {"outboundTag", "missing"}});
  EXPECT_NE(testXray(*library_, broken), "");
}

TEST_F(CoreAcceptanceTest, EveryCallerAssemblyIsAccepted) {
  // The padded address and the mix of tcp, https and plain resolvers make the compiled DNS part
  // more varied than the defaults. The two copies below differ from this one only in the policy
  // for queries that do not ask for an address.
  RoutingDnsSettings custom;
  custom.proxyResolvers = {{" tcp://1.1.1.1 "}, {"https://9.9.9.9/dns-query"}};
  custom.directResolvers = {{"223.5.5.5"}};
  custom.sameExitOnly = true;
  RoutingDnsSettings empty = custom;
  empty.nonAddressPolicy = NonAddressDnsPolicy::empty;
  RoutingDnsSettings direct = custom;
  direct.nonAddressPolicy = NonAddressDnsPolicy::direct;
  const RoutingSelectionSettings leastPing{"leastPing", kDefaultProbeUrl, "1m", true};

  // Each row goes by position: fakeDns, dns, rules, directEnabled, ipv6, fixedProxyTag, selection.
  // The "allVpn mode" row has no rules and no direct resolution, and pins DNS forwarding to
  // "entry-1".
  const std::pair<const char*, Assembly> assemblies[] = {
      {"smart mode", {true, custom, sampleRules(), true, false, std::nullopt, leastPing}},
      {"custom mode", {false, empty, sampleRules(), true, true, std::nullopt, {}}},
      {"allVpn mode", {false, RoutingDnsSettings{}, {}, false, true, std::string("entry-1"), {}}},
      {"smart check", {false, direct, {}, false, true, std::nullopt, leastPing}},
      {"custom validation", {true, RoutingDnsSettings{}, sampleRules(), true, true, std::nullopt, {}}},
  };
  for (const auto& [name, assembly] : assemblies) {
    EXPECT_EQ(testXray(*library_, assemble(assembly)), "") << name;
  }
}

// Starts from an accepted assembly and replaces the inbounds and DNS outright, so a refusal points
// to the pieces put in here. The two added outbounds carry tags that the assembly does not use
// yet.
TEST_F(CoreAcceptanceTest, SocksInboundAndStoredPiecesAreAccepted) {
  Json configuration = assemble({});
  configuration["inbounds"] = Json::array({createSocksInbound("10808", true, {true, true, true}).toJson()});
  RoutingDnsSettings settings;
  configuration["dns"] = settings.toStoredXrayDns(false).toJson();
  configuration["outbounds"].push_back(createDnsOutbound(std::nullopt, "dns-plain").toJson());
  configuration["outbounds"].push_back(createFreedomOutbound("free").toJson());
  EXPECT_EQ(testXray(*library_, configuration), "");
}

}  // namespace
}  // namespace tovik

#endif
