/*
 * Pins the Xray DNS section compiled from the routing rules, and the outbounds and rules that
 * forward the DNS queries it does not answer itself. The golden tests join both results through
 * compiled and compare the full text with a stored file. The grouping tests reduce the server list
 * to short tags with tagsOf, so that they check which servers appear and in what order.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "service/connect/routing/routing_dns.h"
#include "service/connect/routing/routing_dns_forwarding.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

// One compiled result per caller: the DNS section plus the forwarding outbounds and rules.
Json compiled(bool fakeDns, const RoutingDnsSettings& settings, const RoutingDnsCompileOptions& options,
              const std::optional<std::string>& fixedProxyTag) {
  const auto forwarding = RoutingDnsForwarding::compile(settings.nonAddressPolicy, fixedProxyTag);
  Json result = Json::object();
  result["dns"] = RoutingDns::compile(fakeDns, settings, options).toJson();
  result["outbounds"] = forwarding.outbounds;
  // Created even when there is nothing to add: without it a result with no forwarding rules would
  // lack the member, and the golden text would differ.
  result["rules"] = Json::array();
  for (const auto& rule : forwarding.rules) result["rules"].push_back(rule.toJson());
  return result;
}

// Golden files hold the compact text and a final line break.
void expectGolden(const Json& actual, const char* name) {
  QFile file(test::testDataFile(QString::fromLatin1(name)));
  // ASSERT leaves this helper only, which is why it returns void; the calling test carries on,
  // already marked as failed.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  // The file is opened without text translation, so the comparison is byte for byte and a golden
  // file with CRLF line ends would not match.
  EXPECT_EQ(file.readAll().toStdString(), writeJsonCompact(actual) + "\n") << name;
}

XrayRoutingRule rule(const char* text) { return XrayRoutingRule::fromJson(parseJson(text)); }

std::vector<XrayRoutingRule> smartRules() {
  return {
      rule(R"({"domain":["geosite:CATEGORY-ADS-ALL"],"outboundTag":"block","ruleTag":"app-smart-ads"})"),
      rule(R"({"domain":["geosite:GITHUB"],"balancerTag":"proxy","ruleTag":"app-smart-github"})"),
      rule(R"({"domain":["geosite:PRIVATE","geosite:cn","geosite:PRIVATE"],"outboundTag":"direct",)"
           R"("ruleTag":"app-smart-direct-domain"})"),
      rule(R"({"ip":["geoip:PRIVATE","geoip:cn"],"outboundTag":"direct","ruleTag":"app-smart-direct-ip"})"),
  };
}

// Three of these five rules can form a DNS group. The port in app-custom-2 and the inboundTag in
// app-custom-3 rule those two out, whereas the empty ip list in app-custom-5 counts as no matcher.
std::vector<XrayRoutingRule> profileRules() {
  return {
      rule(R"({"domain":["domain:example.com"],"balancerTag":"proxy","ruleTag":"app-custom-1"})"),
      rule(R"({"domain":["full:video.example"],"port":"443","outboundTag":"direct","ruleTag":"app-custom-2"})"),
      rule(
          R"({"domain":["domain:lan.example"],"inboundTag":["tunIn"],"outboundTag":"direct","ruleTag":"app-custom-3"})"),
      rule(
          R"({"domain":["domain:bank.example","domain:tax.example"],"outboundTag":"direct","ruleTag":"app-custom-4"})"),
      rule(R"({"domain":["geosite:netflix"],"outboundTag":"proxy","ip":[],"ruleTag":"app-custom-5"})"),
  };
}

// Two proxy resolvers are needed to tell the last server of a group, which is marked final, from
// the one before it.
RoutingDnsSettings twoProxyResolvers() {
  RoutingDnsSettings settings;
  settings.proxyResolvers = {{" tcp://1.1.1.1 "}, {"https://9.9.9.9/dns-query"}};
  settings.directResolvers = {{"223.5.5.5"}};
  return settings;
}

TEST(RoutingDnsGoldenTest, ConnectionCompilerSmartMode) {
  // fakeDns and directDns from the smart settings, the smart rules, the connection's IPv6.
  expectGolden(compiled(true, twoProxyResolvers(), {smartRules(), true, false}, std::nullopt), "dns_smart_mode.json");
}

TEST(RoutingDnsGoldenTest, ConnectionCompilerCustomModeBasicProfile) {
  auto settings = twoProxyResolvers();
  settings.sameExitOnly = true;
  settings.disableCache = true;
  settings.nonAddressPolicy = NonAddressDnsPolicy::empty;
  expectGolden(compiled(false, settings, {profileRules(), true, true}, std::nullopt), "dns_custom_mode.json");
}

// The options are the rules, direct resolution and IPv6, in that order. This case has no rules,
// both switches off and a fixed outbound tag in place of the balancer.
TEST(RoutingDnsGoldenTest, ConnectionCompilerAllVpnMode) {
  expectGolden(compiled(false, RoutingDnsSettings{}, {{}, false, false}, std::string("entry-1")),
               "dns_all_vpn_mode.json");
}

TEST(RoutingDnsGoldenTest, SmartRoutingCheck) {
  auto settings = twoProxyResolvers();
  settings.nonAddressPolicy = NonAddressDnsPolicy::direct;
  expectGolden(compiled(false, settings, {{}, false, true}, std::nullopt), "dns_smart_check.json");
}

TEST(RoutingDnsGoldenTest, CustomRoutingValidation) {
  RoutingDnsSettings settings;
  settings.proxyResolvers = {};
  expectGolden(compiled(true, settings, {profileRules(), true, true}, std::nullopt), "dns_custom_validation.json");
}

// The suffixes show that a member is present, not what it holds: the catch-all direct server has
// an empty domains list and still reads app-dns-direct+d.
std::vector<std::string> tagsOf(const XrayDns& record) {
  // Kept in a named variable, because looping over a member of the temporary would leave the loop
  // with a dangling reference.
  const Json dns = record.toJson();
  std::vector<std::string> tags;
  for (const Json& server : dns["servers"]) {
    tags.push_back(server["tag"].get<std::string>() + (server.contains("domains") ? "+d" : "") +
                   (server.contains("finalQuery") ? "+final" : ""));
  }
  return tags;
}

TEST(RoutingDnsTest, CatchAllServersWithoutRules) {
  RoutingDnsSettings settings;
  settings.proxyResolvers = {};
  settings.directResolvers = {};
  EXPECT_EQ(writeJsonCompact(RoutingDns::compile(false, settings).toJson()),
            R"({"servers":[{"address":"tcp://8.8.8.8","domains":[],"skipFallback":true,"queryStrategy":"UseIP",)"
            R"("tag":"app-dns-direct"},{"address":"tcp://8.8.8.8","queryStrategy":"UseIP","tag":"app-dns-proxy"}],)"
            R"("disableCache":false,"disableFallbackIfMatch":false})");
  EXPECT_EQ(writeJsonCompact(RoutingDns::compile(true, settings, {{}, false, false}).toJson()),
            R"({"servers":[{"address":"fakedns","queryStrategy":"UseIPv4","tag":"app-dns-fake"},)"
            R"({"address":"tcp://8.8.8.8","queryStrategy":"UseIPv4","tag":"app-dns-proxy"}],)"
            R"("disableCache":false,"disableFallbackIfMatch":false})");
}

// Groups made from rules come first and the catch-all servers follow. In the first case a group
// has one fake server and two resolvers, so two groups give 6; one direct, one fake and two proxy
// servers follow, 10 in total. The final case counts 5: a group of two and three catch-all
// servers.
TEST(RoutingDnsTest, GroupsFollowDomainOnlyRules) {
  const auto settings = twoProxyResolvers();
  const auto tags = [&](std::vector<XrayRoutingRule> rules, bool fakeDns = false, bool directEnabled = true) {
    return tagsOf(RoutingDns::compile(fakeDns, settings, {std::move(rules), directEnabled, true}));
  };
  using Tags = std::vector<std::string>;
  // Two proxied rules give two groups, each with its own fake server and resolver copies;
  // only the last resolver of a proxied group is final.
  EXPECT_EQ(tags({rule(R"({"domain":["a"],"balancerTag":"proxy"})"), rule(R"({"domain":["b"],"outboundTag":"proxy"})")},
                 true),
            (Tags{"app-dns-fake+d", "app-dns-proxy+d", "app-dns-proxy+d+final", "app-dns-fake+d", "app-dns-proxy+d",
                  "app-dns-proxy+d+final", "app-dns-direct+d", "app-dns-fake", "app-dns-proxy", "app-dns-proxy"}));
  // A direct group is not final while sameExitOnly is off, and replaces the catch-all direct servers.
  EXPECT_EQ(tags({rule(R"({"domain":["a"],"outboundTag":"direct"})")}),
            (Tags{"app-dns-direct+d", "app-dns-proxy", "app-dns-proxy"}));
  // Direct rules are ignored while direct resolution is off.
  EXPECT_EQ(tags({rule(R"({"domain":["a"],"outboundTag":"direct"})")}, false, false),
            (Tags{"app-dns-proxy", "app-dns-proxy"}));
  // Rules with other matchers, empty domains, or other destinations make no group.
  for (const char* text :
       {R"({"domain":["a"],"ip":["1.1.1.1"],"balancerTag":"proxy"})",
        R"({"domain":["a"],"port":53,"balancerTag":"proxy"})",
        R"({"domain":["a"],"network":"udp","balancerTag":"proxy"})",
        R"({"domain":["a"],"protocol":["bittorrent"],"balancerTag":"proxy"})",
        R"({"domain":["a"],"localOS":["windows"],"balancerTag":"proxy"})",
        R"({"domain":["a"],"inboundTag":["tunIn"],"balancerTag":"proxy"})", R"({"domain":[],"balancerTag":"proxy"})",
        R"({"domain":["a"],"outboundTag":"block"})", R"({"domain":["a"],"outboundTag":"entry-2"})",
        R"({"domain":["a"],"balancerTag":"other"})"}) {
    // The expected list is what compiling without rules gives, so a rule that makes no group must
    // leave no trace in the servers.
    EXPECT_EQ(tags({rule(text)}), (Tags{"app-dns-direct+d", "app-dns-proxy", "app-dns-proxy"})) << text;
  }
  // Empty and null matchers count as missing.
  EXPECT_EQ(tags({rule(R"({"domain":["a"],"ip":[],"inboundTag":null,"port":null,"balancerTag":"proxy"})")}).size(), 5u);
}

// With sameExitOnly on, the last direct server of the group becomes final, here the one for "b",
// and disableFallbackIfMatch turns true. Repeated domains are reduced to their first occurrence,
// so x, x, y becomes x, y.
TEST(RoutingDnsTest, SameExitOnlyMakesDirectGroupsFinal) {
  auto settings = twoProxyResolvers();
  settings.sameExitOnly = true;
  settings.directResolvers = {{"a"}, {"b"}};
  const XrayDns record =
      RoutingDns::compile(false, settings, {{rule(R"({"domain":["x","x","y"],"outboundTag":"direct"})")}, true, true});
  const Json dns = record.toJson();
  EXPECT_EQ(tagsOf(record),
            (std::vector<std::string>{"app-dns-direct+d", "app-dns-direct+d+final", "app-dns-proxy", "app-dns-proxy"}));
  EXPECT_EQ(writeJsonCompact(dns["servers"][0]["domains"]), R"(["x","y"])");
  EXPECT_EQ(dns["disableFallbackIfMatch"], true);
}

// dialerProxy can name an outbound but not a balancer. Without a fixed tag the queries therefore
// go to a loopback outbound, which sends them back into routing under the inbound tag
// app-dns-forward, and the added rule hands them to the balancer. The three names must agree or
// the queries would miss that rule.
TEST(RoutingDnsForwardingTest, PoliciesGiveTheirOutbounds) {
  const auto proxy = RoutingDnsForwarding::compile(NonAddressDnsPolicy::proxy);
  ASSERT_EQ(proxy.outbounds.size(), 2u);
  EXPECT_EQ(
      writeJsonCompact(proxy.outbounds[0]),
      R"({"tag":"dnsOut","protocol":"dns","settings":{"rewriteNetwork":"tcp","rules":[{"action":"hijack","qType":"1,28"},)"
      R"({"action":"direct"}]},"streamSettings":{"sockopt":{"dialerProxy":"app-dns-forward"}}})");
  EXPECT_EQ(writeJsonCompact(proxy.outbounds[1]),
            R"({"tag":"app-dns-forward","protocol":"loopback","settings":{"inboundTag":"app-dns-forward"}})");
  ASSERT_EQ(proxy.rules.size(), 1u);
  EXPECT_EQ(writeJsonCompact(proxy.rules[0].toJson()),
            R"({"inboundTag":["app-dns-forward"],"balancerTag":"proxy","ruleTag":"app-dns-forward"})");

  // A fixed tag is an outbound and can be dialled directly, so both the loopback and its rule fall
  // away.
  const auto fixed = RoutingDnsForwarding::compile(NonAddressDnsPolicy::proxy, std::string("entry-1"));
  ASSERT_EQ(fixed.outbounds.size(), 1u);
  EXPECT_EQ(fixed.outbounds[0]["streamSettings"]["sockopt"]["dialerProxy"], "entry-1");
  EXPECT_TRUE(fixed.rules.empty());

  // The direct policy takes precedence over the proxy tag passed along with it.
  const auto direct = RoutingDnsForwarding::compile(NonAddressDnsPolicy::direct, std::string("entry-1"));
  ASSERT_EQ(direct.outbounds.size(), 1u);
  EXPECT_EQ(direct.outbounds[0]["streamSettings"]["sockopt"]["dialerProxy"], "direct");
  EXPECT_TRUE(direct.rules.empty());

  // Under this policy other queries end with the action "return" instead of being passed on, so
  // the outbound needs no dialer and has no streamSettings at all.
  const auto empty = RoutingDnsForwarding::compile(NonAddressDnsPolicy::empty);
  ASSERT_EQ(empty.outbounds.size(), 1u);
  EXPECT_FALSE(empty.outbounds[0].contains("streamSettings"));
  EXPECT_EQ(empty.outbounds[0]["settings"]["rules"][1]["action"], "return");
  EXPECT_TRUE(empty.rules.empty());
}

}  // namespace
}  // namespace tovik
