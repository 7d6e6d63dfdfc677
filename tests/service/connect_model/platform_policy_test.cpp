/*
 * Pins how a platform policy is read from JSON, written back and turned into tunnel settings for
 * the supported platforms. Most policies here come from a small patch merged over the default
 * document, so a case names just the fields it is about. Wrong types, unknown members and bad
 * ports are refused while parsing, but bad DNS text is stored and refused later, when validateDns,
 * toTun or toWindowsPolicy runs. Refusals are compared by their exact message, so rewording a
 * message in the policy code breaks these tests.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "service/advanced/platform_policy/platform_policy.h"

namespace tovik {
namespace {

// An empty result means the action finished, which is why tables below can use "" as the expected
// message of accepted input. Other exception types are not caught here and fail the calling test.
// TunnelDnsValidationException has to stay a FormatError, because a DNS message is also read
// through this helper.
std::string formatMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatError& error) {
    return error.message();
  }
  return "";
}

// The merge works member by member inside nested objects, so {"lanProxy":{"port":1024}} keeps the
// default lanProxy.enabled. Arrays are replaced whole, and a null member deletes its key instead
// of storing null. Parsing happens here too, so a refusal can come from this call before the
// policy is used.
PlatformPolicy withChanges(const Json& patch) {
  Json document = PlatformPolicy::defaultDocument();
  document.merge_patch(patch);
  return PlatformPolicy::fromJson(document);
}

// The whole default text is compared, so member order counts as much as the values: adding, moving
// or renaming a setting must change this text too. The default constructor has to give the same
// text as parsing {}, which keeps the two sources of defaults from drifting apart.
TEST(PlatformPolicyTest, EmptyDocumentIsTheCanonicalDefault) {
  const PlatformPolicy policy = PlatformPolicy::fromJson(Json::object());
  EXPECT_EQ(policy.canonicalText(),
            R"({"ipv6Enabled":true,"dialing":{"domainStrategy":"system","happyEyeballs":false},)"
            R"("dnsIpv4Address":"8.8.8.8","dnsIpv6Address":"2001:4860:4860::8888","dnsServerName":"dns.google",)"
            R"("xrayOutboundInterfaceName":"","lanProxy":{"enabled":false,"port":11024},)"
            R"("android":{"appScope":"all","includedAppPackageNames":[],"excludedAppPackageNames":[]},)"
            R"("apple":{"captureAllTraffic":false,"hideVpnIcon":false,"excludedCidrs":[],"allowLocalNetwork":true,)"
            R"("bypassCellularServices":true,"bypassApplePushNotifications":true,"allowDeviceCommunication":true,)"
            R"("dnsOverTls":false,"alwaysOn":false,"onDemandEnabled":false,"connectWifiSsids":[],)"
            R"("disconnectWifiSsids":[],"cellularAction":"connect","ethernetAction":"connect"},)"
            R"("windows":{"alwaysOn":false,"allowLocalNetwork":true,"excludedCidrs":[]},)"
            R"("log":{"enabled":false,"level":"warning","recordDns":true,"maskIp":true}})");
  EXPECT_EQ(PlatformPolicy().canonicalText(), policy.canonicalText());
  EXPECT_TRUE(policy.ipv6Enabled());
  EXPECT_EQ(policy.lanProxyPort(), 11024);
  // The stored flag maskIp is exposed as text: true becomes "full" here, and false becomes an
  // empty text in the next test.
  EXPECT_EQ(policy.maskAddress(), "full");
  EXPECT_EQ(policy.logLevel(), "warning");
  EXPECT_TRUE(policy.recordDns());
  EXPECT_EQ(policy.dialing(), ServerDialingSettings{});
}

// Input order does not reach the output: log comes first in this document and ipv6Enabled still
// opens the written one, and happyEyeballs is given before domainStrategy but written after it. An
// unknown domainStrategy text falls back to "system", unlike an unknown appScope or log level,
// which is refused. The DNS address loses its surrounding blanks.
TEST(PlatformPolicyTest, PartialDocumentsMergeInDefaultOrderAndRoundTrip) {
  const auto policy = PlatformPolicy::fromJson(
      parseJson(R"({"log":{"maskIp":false,"level":"debug"},"dnsIpv4Address":"  1.1.1.1 ","lanProxy":{"port":2080},)"
                R"("dialing":{"happyEyeballs":true,"domainStrategy":"fromTheFuture"}})"));
  EXPECT_EQ(policy.dnsIpv4Address(), "1.1.1.1");
  EXPECT_EQ(policy.maskAddress(), "");
  EXPECT_EQ(policy.lanProxyPort(), 2080);
  EXPECT_EQ(writeJsonCompact(policy.toJson()["dialing"]), R"({"domainStrategy":"system","happyEyeballs":true})");
  // What toJson writes must be accepted by fromJson and give the same text again, otherwise a
  // saved policy would change on each load.
  EXPECT_EQ(PlatformPolicy::fromJson(policy.toJson()).canonicalText(), policy.canonicalText());
  EXPECT_EQ(policy.toJson().begin().key(), "ipv6Enabled");
}

// These documents go straight to fromJson rather than through withChanges, whose merge would
// delete the null ipv6Enabled and hide its refusal. A type error names the innermost member, so
// lanProxy.port is reported as port. 2080.0 is refused because it is a floating-point number, even
// though its value is whole. The last port is the largest unsigned 64-bit number: cut to 16 bits
// it would read 65535, a valid port, so the range has to be checked before narrowing.
TEST(PlatformPolicyTest, RefusedDocuments) {
  struct Case {
    const char* document;
    const char* message;
  } cases[] = {
      {R"({"ipv6Enabled":"yes"})", "Invalid platform policy field: ipv6Enabled"},
      {R"({"ipv6Enabled":null})", "Invalid platform policy field: ipv6Enabled"},
      {R"({"lanProxy":{"port":2080.5}})", "Invalid platform policy field: port"},
      {R"({"lanProxy":{"port":2080.0}})", "Invalid platform policy field: port"},
      {R"({"lanProxy":{"port":"2080"}})", "Invalid platform policy field: port"},
      {R"({"lanProxy":{"extra":1}})", "Unknown platform policy field"},
      {R"({"surprise":true})", "Unknown platform policy field"},
      {R"({"lanProxy":true})", "Invalid platform policy field: lanProxy"},
      {R"({"dialing":{"domainStrategy":4}})", "Invalid platform policy field: domainStrategy"},
      {R"({"windows":{"excludedCidrs":["10.0.0.0/8",1]}})", "Invalid platform policy field: excludedCidrs"},
      {R"({"android":{"appScope":"some"}})", "Invalid Android app scope"},
      {R"({"android":{"includedAppPackageNames":["com.example","com example"]}})", "Invalid Android app package name"},
      {R"({"android":{"excludedAppPackageNames":[""]}})", "Invalid Android app package name"},
      {R"({"apple":{"cellularAction":"Connect"}})", "Invalid Apple network action"},
      {R"({"apple":{"connectWifiSsids":["Home"],"disconnectWifiSsids":["Home"]}})",
       "A Wi-Fi name cannot have both actions"},
      {R"({"log":{"level":"warn"}})", "Invalid Xray log level"},
      {R"({"lanProxy":{"port":1023}})", "Proxy port must be between 1024 and 65535"},
      {R"({"lanProxy":{"port":65536}})", "Proxy port must be between 1024 and 65535"},
      {R"({"lanProxy":{"port":-1}})", "Proxy port must be between 1024 and 65535"},
      {R"({"lanProxy":{"port":18446744073709551615}})", "Proxy port must be between 1024 and 65535"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatMessage([&] { PlatformPolicy::fromJson(parseJson(c.document)); }), c.message) << c.document;
  }
  // With 1023 and 65536 refused above, these two show that both ends of the range belong to it.
  EXPECT_NO_THROW(withChanges({{"lanProxy", {{"port", 1024}}}}));
  EXPECT_NO_THROW(withChanges({{"lanProxy", {{"port", 65535}}}}));
}

// Blankness decides whether an entry is dropped, but a kept name is not trimmed, since blanks can
// be part of a Wi-Fi name. " Home " therefore stays as it is, while "  " and "" disappear.
TEST(PlatformPolicyTest, WifiListsDropBlankEntriesOnly) {
  const auto policy = withChanges({{"apple", {{"connectWifiSsids", {" Home ", "  "}}, {"disconnectWifiSsids", {""}}}}});
  const Json apple = policy.toJson()["apple"];
  EXPECT_EQ(writeJsonCompact(apple["connectWifiSsids"]), R"([" Home "])");
  EXPECT_EQ(writeJsonCompact(apple["disconnectWifiSsids"]), "[]");
  // Names are compared exactly: one trailing blank makes them different names.
  EXPECT_NO_THROW(withChanges({{"apple", {{"connectWifiSsids", {"Home "}}, {"disconnectWifiSsids", {"Home"}}}}}));
}

// Addresses must be plain literals of the right family: an octet with a leading zero, a zone
// suffix such as %eth0 and square brackets are refused. The error carries the field as well as the
// message, so a caller can tell which input is wrong without reading the text.
TEST(PlatformPolicyTest, DnsValidation) {
  struct Case {
    Json patch;
    const char* message;
    TunnelDnsField field;
  } cases[] = {
      {{{"dnsIpv4Address", "2001:db8::1"}},
       "Tunnel DNS IPv4 must be an IPv4 address: 2001:db8::1",
       TunnelDnsField::ipv4},
      {{{"dnsIpv4Address", "8.8.8"}}, "Tunnel DNS IPv4 must be an IPv4 address: 8.8.8", TunnelDnsField::ipv4},
      {{{"dnsIpv4Address", "08.8.8.8"}}, "Tunnel DNS IPv4 must be an IPv4 address: 08.8.8.8", TunnelDnsField::ipv4},
      {{{"dnsIpv6Address", "fe80::1%eth0"}},
       "Tunnel DNS IPv6 must be an IPv6 address: fe80::1%eth0",
       TunnelDnsField::ipv6},
      {{{"dnsIpv6Address", "[2001:db8::1]"}},
       "Tunnel DNS IPv6 must be an IPv6 address: [2001:db8::1]",
       TunnelDnsField::ipv6},
      {{{"dnsIpv6Address", "8.8.8.8"}}, "Tunnel DNS IPv6 must be an IPv6 address: 8.8.8.8", TunnelDnsField::ipv6},
  };
  for (const auto& c : cases) {
    // The policy is built outside the try block, so bad DNS text has to survive parsing. If
    // fromJson began to refuse it, the exception would escape and fail the test.
    const auto policy = withChanges(c.patch);
    try {
      policy.validateDns(ConnectionPlatform::windows);
      // Reached when validateDns accepts the address; without this line such a row would pass
      // unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const TunnelDnsValidationException& error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.field(), c.field);
    }
  }
  // The IPv6 DNS matters only with IPv6 on, or in the packaged Windows mode.
  const auto noIpv6 = withChanges({{"ipv6Enabled", false}, {"dnsIpv6Address", "bad"}});
  EXPECT_NO_THROW(noIpv6.validateDns(ConnectionPlatform::windows, WindowsMode::exe));
  EXPECT_THROW(noIpv6.validateDns(ConnectionPlatform::windows, WindowsMode::msix), TunnelDnsValidationException);
  // The mode argument counts on Windows alone: with msix the same policy fails there and passes
  // here.
  EXPECT_NO_THROW(noIpv6.validateDns(ConnectionPlatform::linux, WindowsMode::msix));

  // The Apple switch for DNS over TLS makes a server name mandatory on iOS but has no effect on
  // Windows. A name of blanks counts as missing.
  const auto dot = withChanges({{"apple", {{"dnsOverTls", true}}}, {"dnsServerName", "   "}});
  EXPECT_NO_THROW(dot.validateDns(ConnectionPlatform::windows));
  try {
    dot.validateDns(ConnectionPlatform::ios);
    ADD_FAILURE();
  } catch (const TunnelDnsValidationException& error) {
    EXPECT_EQ(error.message(), "DNS over TLS requires a server name");
    EXPECT_EQ(error.field(), TunnelDnsField::serverName);
  }
}

// Holds the platform under test, so that Windows and Linux must pass the same checks on the
// desktop tunnel.
class DesktopTunTest : public testing::TestWithParam<ConnectionPlatform> {};

TEST_P(DesktopTunTest, BuildsTheDesktopTunnelSettings) {
  const auto platform = GetParam();
  // Both values carry stray blanks and are treated differently: the server name is trimmed on its
  // way into the tunnel settings, the interface name is not.
  const auto withIpv6 = withChanges({{"xrayOutboundInterfaceName", "eth0 "}, {"dnsServerName", " one.one.one.one "}});
  const TunJson tun = withIpv6.toTun(platform);
  EXPECT_EQ(tun.tunIPv4, "198.18.0.1");
  EXPECT_EQ(tun.tunIPv6, "fc00::1");
  EXPECT_EQ(tun.tunDnsIPv4, "8.8.8.8");
  EXPECT_EQ(tun.tunDnsIPv6, "2001:4860:4860::8888");
  EXPECT_EQ(tun.dnsServerName, "one.one.one.one");
  EXPECT_EQ(tun.enableIPv6, true);
  EXPECT_EQ(tun.autoOutboundsInterface, "eth0 ");  // passed on as stored
  // The two lists are optionals, so this asks for them to be absent; a present but empty list
  // would fail the check.
  EXPECT_FALSE(tun.enableDot || tun.includeAllNetworks || tun.onDemandRules || tun.perAppVPNMode || tun.allowAppList);

  // Without IPv6 an invalid IPv6 DNS is ignored and neither IPv6 member is set.
  const auto noIpv6 =
      withChanges({{"ipv6Enabled", false}, {"dnsIpv6Address", "nonsense"}, {"xrayOutboundInterfaceName", "wlan0"}});
  const TunJson v4 = noIpv6.toTun(platform);
  EXPECT_FALSE(v4.tunIPv6);
  EXPECT_FALSE(v4.tunDnsIPv6);
  EXPECT_EQ(v4.enableIPv6, false);

  // Blank names are refused, and so is a name holding a NUL character. The explicit length 4
  // covers "eth" and the NUL; built from the pointer alone, the string would end before it and be
  // the ordinary name "eth".
  for (const std::string& name : std::vector<std::string>{"", "   ",
                                                          std::string("eth\0"
                                                                      "0",
                                                                      4)}) {
    EXPECT_EQ(formatMessage([&] {
                withChanges({{"xrayOutboundInterfaceName", name}}).toTun(platform);
              }),
              "Network interface is required");
  }
  // DNS checks run first.
  EXPECT_EQ(formatMessage([&] {
              withChanges({{"xrayOutboundInterfaceName", "eth0"}, {"dnsIpv4Address", "x"}}).toTun(platform);
            }),
            "Tunnel DNS IPv4 must be an IPv4 address: x");
}

// The lambda names the instances after their platform instead of an index. GoogleTest needs these
// names to be unique and free of blanks and punctuation, so connectionPlatformName has to return
// such text for the platforms listed.
INSTANTIATE_TEST_SUITE_P(WindowsAndLinux, DesktopTunTest,
                         testing::Values(ConnectionPlatform::windows, ConnectionPlatform::linux),
                         [](const auto& info) { return std::string(connectionPlatformName(info.param)); });

// The scope decides which stored list takes effect. With "excluded" the name a.b is ignored, and
// allowAppList is present but empty, unlike on the desktop, where it is absent. The scope
// "included" with the default empty list is refused, since no app would use the tunnel.
TEST(PlatformPolicyTest, AndroidTunnel) {
  EXPECT_EQ(formatMessage([] {
              withChanges({{"android", {{"appScope", "included"}}}}).toTun(ConnectionPlatform::android);
            }),
            "Select at least one app before connecting");
  const auto tun =
      withChanges(
          {{"android",
            {{"appScope", "excluded"}, {"includedAppPackageNames", {"a.b"}}, {"excludedAppPackageNames", {"c.d"}}}}})
          .toTun(ConnectionPlatform::android);
  EXPECT_EQ(tun.perAppVPNMode, "disallow");
  EXPECT_EQ(tun.allowAppList, std::vector<std::string>{});
  EXPECT_EQ(tun.disallowAppList, std::vector<std::string>{"c.d"});
  EXPECT_FALSE(tun.autoOutboundsInterface);
}

TEST(PlatformPolicyTest, AppleTunnel) {
  const auto policy = withChanges({{"ipv6Enabled", false},
                                   {"apple",
                                    {{"onDemandEnabled", true},
                                     {"connectWifiSsids", {"Cafe"}},
                                     {"disconnectWifiSsids", {"Home", "Office"}},
                                     {"cellularAction", "disconnect"},
                                     {"excludedCidrs", {"10.0.0.0/8", "fd00::/8", "192.168.1.0/024"}}}}});
  const TunJson ios = policy.toTun(ConnectionPlatform::ios);
  // ASSERT stops the test here, because dereferencing an empty optional below would be undefined
  // behaviour.
  ASSERT_TRUE(ios.onDemandRules);
  // Order is part of the result, as Apple systems apply the first on-demand rule that matches. The
  // named networks must precede the interface rule, and the "any" rule must stay last or it would
  // hide those after it.
  const std::vector<OnDemandRule> expected = {
      {"disconnect", "wifi", std::vector<std::string>{"Home", "Office"}},
      {"connect", "wifi", std::vector<std::string>{"Cafe"}},
      {"disconnect", "cellular", std::nullopt},
      {"ignore", "any", std::nullopt},
  };
  EXPECT_EQ(*ios.onDemandRules, expected);
  EXPECT_EQ(ios.onDemandEnabled, true);
  EXPECT_EQ(ios.hideVpnIcon, false);
  EXPECT_EQ(ios.excludedRoutes, (std::vector<std::string>{"10.0.0.0/8", "192.168.1.0/24"}));
  const TunJson mac = policy.toTun(ConnectionPlatform::macos);
  EXPECT_FALSE(mac.hideVpnIcon);
  // Where iOS has its cellular rule, macOS has one for ethernet. Its action was left at the
  // default "connect" while cellularAction is "disconnect", so the mode shows which of the two
  // settings was read.
  EXPECT_EQ(mac.onDemandRules->at(2).interfaceType, "ethernet");
  EXPECT_EQ(mac.onDemandRules->at(2).mode, "connect");

  // Always-on yields one rule that connects on any interface, even though onDemandEnabled keeps
  // its default of false. With all traffic captured, excludedRoutes is absent rather than an empty
  // list.
  const auto alwaysOn =
      withChanges({{"apple", {{"alwaysOn", true}, {"captureAllTraffic", true}}}}).toTun(ConnectionPlatform::ios);
  EXPECT_EQ(alwaysOn.onDemandRules, (std::vector<OnDemandRule>{{"connect", "any", std::nullopt}}));
  EXPECT_FALSE(alwaysOn.excludedRoutes);
  EXPECT_FALSE(alwaysOn.hideVpnIcon);

  EXPECT_EQ(formatMessage([] {
              withChanges({{"apple", {{"excludedCidrs", {"10.0.0.1/8"}}}}}).toTun(ConnectionPlatform::ios);
            }),
            "Apple VPN exclusion must be a network: 10.0.0.1/8. Use /32 or /128 for a single address.");
  // These fail as CIDR text, before the question of host bits: no prefix, a prefix above 32, a
  // second slash, brackets around the address, and a prefix that is not a number.
  for (const char* bad : {"10.0.0.0", "10.0.0.0/33", "10.0.0.0/8/8", "[fd00::]/8", "10.0.0.0/x"}) {
    EXPECT_EQ(formatMessage([&] {
                withChanges({{"apple", {{"excludedCidrs", {bad}}}}}).toTun(ConnectionPlatform::macos);
              }),
              std::string("Invalid Apple VPN exclusion CIDR: ") + bad);
  }
}

TEST(PlatformPolicyTest, PackagedWindowsExclusions) {
  // alwaysOn is switched on against its default of false, so the check below shows that the value
  // is really carried over.
  const auto exclusions = [](const Json& list, bool ipv6 = true) {
    return withChanges({{"ipv6Enabled", ipv6}, {"windows", {{"excludedCidrs", list}, {"alwaysOn", true}}}});
  };
  std::vector<std::string> many;
  for (int i = 0; i < 64; ++i) many.push_back("10." + std::to_string(i) + ".0.0/16");
  const auto policy = exclusions(many).toWindowsPolicy();
  EXPECT_EQ(policy.excludedCidrs.size(), 64u);
  EXPECT_TRUE(policy.alwaysOn);
  EXPECT_TRUE(policy.allowLocalNetwork);
  many.push_back("11.0.0.0/8");
  EXPECT_EQ(formatMessage([&] { exclusions(many).toWindowsPolicy(); }), "Windows VPN allows at most 64 exclusions");

  struct Case {
    Json list;
    bool ipv6;
    const char* message;
  } cases[] = {
      {{"10.0.0.0/8"}, true, ""},
      {{"fd00::/8"}, true, ""},
      {{"10.0.0.1/8"}, true, "Windows VPN exclusion must be a network"},
      {{"010.0.0.0/8"}, true, "Invalid Windows VPN exclusion CIDR"},
      {{"10.0.0.0/0"}, true, "Invalid Windows VPN exclusion CIDR"},
      {{"10.0.0.0/08"}, true, "Invalid Windows VPN exclusion CIDR"},
      {{"10.0.0.0"}, true, "Invalid Windows VPN exclusion CIDR"},
      {{"fd00::/8"}, false, "IPv6 exclusions require IPv6 to be enabled"},
      {{"8.8.8.0/24"}, true, "Windows VPN exclusion contains tunnel DNS"},
      {{"2001:4860::/32"}, true, "Windows VPN exclusion contains tunnel DNS"},
      {{"10.0.0.0/8", "10.0.0.0/8"}, true, "Duplicate Windows VPN exclusion"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatMessage([&] { exclusions(c.list, c.ipv6).toWindowsPolicy(); }), c.message) << c.list.dump();
  }
  // The packaged mode always checks the IPv6 DNS.
  EXPECT_THROW(withChanges({{"ipv6Enabled", false}, {"dnsIpv6Address", "x"}}).toWindowsPolicy(),
               TunnelDnsValidationException);
}

}  // namespace
}  // namespace tovik
