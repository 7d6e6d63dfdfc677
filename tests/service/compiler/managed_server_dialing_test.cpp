// Socket options and bootstrap resolution of the proxy servers' names.

#include <gtest/gtest.h>

#include "compiler_fixtures.h"
#include "service/connect/compiler/managed_server_dialing.h"

namespace tovik {
namespace {

// Checks how proxy server names are prepared for dialing. ManagedServerDialing::apply edits a list
// of outbounds in place, setting the domain strategy, happy eyeballs and network interface in
// their socket options, and returns the host names the core will have to resolve. bootstrapServers
// then turns such names into DNS servers that can answer for them. The small builders here supply
// the dialing choice and a WireGuard outbound.
EffectiveServerDialing dialing(const char* strategy, bool happyEyeballs = false) {
  return EffectiveServerDialing{strategy, happyEyeballs};
}

// WireGuard keeps host and port in one endpoint string, so the port has to be cut off before the
// name is collected. The endpoint is pasted into the JSON unescaped and must not contain quotes or
// backslashes.
Json wireguard(const char* endpoint) {
  return Json::parse(std::string(R"({"tag":"wg","protocol":"wireguard","settings":{"peers":[{"endpoint":")") +
                     endpoint + R"("}]}})");
}

TEST(ManagedServerDialingTest, Table) {
  struct Case {
    const char* name;
    Json outbound;
    EffectiveServerDialing dialing;
    Json sockopt;  // expected streamSettings.sockopt; null: no streamSettings at all
    std::vector<std::string> domains;
  };
  Json withHappyEyeballs = test::vlessOutbound("Example.COM.");
  // Starts with happy eyeballs already present, so the AsIs row shows it being removed and not
  // merely left unset.
  withHappyEyeballs["streamSettings"]["sockopt"] = Json{{"happyEyeballs", Json{{"tryDelayMs", 50}}}};
  // Has no streamSettings: AsIs must not create any, while UseIP has to.
  Json bare = Json::parse(R"({"tag":"t","protocol":"trojan","settings":{"servers":[{"address":"one.example.com"}]}})");
  // Every row is given eth0, yet the AsIs rows expect no interface: with the system strategy the
  // socket options are not filled in. Otherwise the options are set for names and IP literals
  // alike, but only names are returned: wg.example.com:51820 gives wg.example.com, while
  // [2001:db8::1]:51820 gives nothing. Names are normalised, so Example.COM. becomes example.com.
  const Case cases[] = {
      {"system strategy removes happy eyeballs and collects nothing",
       withHappyEyeballs,
       dialing("AsIs"),
       Json::object(),
       {}},
      {"system strategy creates no stream settings", bare, dialing("AsIs"), nullptr, {}},
      {"IPv4 only at a domain",
       test::vlessOutbound("one.example.com"),
       dialing("UseIPv4"),
       Json::parse(R"({"domainStrategy":"UseIPv4","interface":"eth0"})"),
       {"one.example.com"}},
      {"happy eyeballs with use IP",
       test::vlessOutbound("one.example.com"),
       dialing("UseIP", true),
       Json::parse(R"({"domainStrategy":"UseIP","happyEyeballs":{"tryDelayMs":250},"interface":"eth0"})"),
       {"one.example.com"}},
      {"created stream settings for a bare server",
       bare,
       dialing("UseIP", true),
       Json::parse(R"({"domainStrategy":"UseIP","happyEyeballs":{"tryDelayMs":250},"interface":"eth0"})"),
       {"one.example.com"}},
      {"never happy eyeballs for wireguard",
       wireguard("wg.example.com:51820"),
       dialing("UseIP", true),
       Json::parse(R"({"domainStrategy":"UseIP","interface":"eth0"})"),
       {"wg.example.com"}},
      {"bracketed IPv6 endpoint is configured, not collected",
       wireguard("[2001:db8::1]:51820"),
       dialing("UseIPv6"),
       Json::parse(R"({"domainStrategy":"UseIPv6","interface":"eth0"})"),
       {}},
      {"IP literal in brackets is not collected",
       test::vlessOutbound("[2001:db8::2]"),
       dialing("UseIP"),
       Json::parse(R"({"domainStrategy":"UseIP","interface":"eth0"})"),
       {}},
      {"trailing dot and capitals",
       test::vlessOutbound("Example.COM."),
       dialing("UseIP"),
       Json::parse(R"({"domainStrategy":"UseIP","interface":"eth0"})"),
       {"example.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // apply changes its list, so each row works on a copy.
    std::vector<Json> outbounds{c.outbound};
    const auto domains = ManagedServerDialing::apply(std::string("eth0"), outbounds, c.dialing);
    EXPECT_EQ(domains, c.domains);
    if (c.sockopt.is_null()) {
      EXPECT_FALSE(outbounds[0].contains("streamSettings"));
    } else {
      // A missing sockopt reads as an empty object here, so the first row passes whether the key
      // was removed or emptied.
      EXPECT_EQ(outbounds[0]["streamSettings"].value("sockopt", Json::object()), c.sockopt);
    }
  }
}

// The exit dials through the entry and the entry through the fragment, so only the fragment opens
// a connection to the network. It gets the socket options, but the name to resolve is still the
// entry's.
TEST(ManagedServerDialingTest, EntriesThroughFragmentConfigureTheFragment) {
  Json entry = test::vlessOutbound("one.example.com", "app-entry-0");
  entry["streamSettings"]["sockopt"] = Json{{"dialerProxy", "fragment"}};
  Json exit = test::vlessOutbound("exit.example.com", "app-exit-0");
  exit["streamSettings"]["sockopt"] = Json{{"dialerProxy", "app-entry-0"}};
  const Json fragment = Json::parse(
      R"({"tag":"fragment","protocol":"freedom","settings":{"domainStrategy":"UseIP","targetStrategy":"UseIP","x":1}})");
  // The list runs against the dialing direction, exit first, so the result cannot depend on the
  // fragment having been seen earlier.
  std::vector<Json> outbounds{exit, entry, fragment};
  const auto domains = ManagedServerDialing::apply(std::nullopt, outbounds, dialing("UseIPv4", true));
  EXPECT_EQ(domains, (std::vector<std::string>{"one.example.com"}));
  EXPECT_EQ(outbounds[0], exit);  // the exit dials through its entry and is left alone
  EXPECT_EQ(outbounds[1], entry);
  // Both strategy keys are taken out of the freedom settings, since the choice now sits in
  // sockopt; the unrelated x stays.
  EXPECT_EQ(outbounds[2]["settings"], Json::parse(R"({"x":1})"));
  EXPECT_EQ(outbounds[2]["streamSettings"]["sockopt"],
            Json::parse(R"({"domainStrategy":"UseIPv4","happyEyeballs":{"tryDelayMs":250}})"));
}

// An XHTTP outbound can download from a second host, so both names are collected, upload first.
// The download side gets a sockopt of its own unless penetrate is set on the main one.
TEST(ManagedServerDialingTest, XhttpDownloadLeg) {
  const Json base = Json::parse(
      R"({"tag":"x","protocol":"vless","settings":{"address":"up.example.com"},"streamSettings":{"network":"xhttp",)"
      R"("xhttpSettings":{"extra":{"downloadSettings":{"address":"down.example.com","network":"xhttp"}}}}})");
  for (const bool penetrate : {false, true}) {
    SCOPED_TRACE(penetrate);
    Json outbound = base;
    if (penetrate) outbound["streamSettings"]["sockopt"] = Json{{"penetrate", true}};
    std::vector<Json> outbounds{outbound};
    const auto domains = ManagedServerDialing::apply(std::nullopt, outbounds, dialing("UseIP"));
    EXPECT_EQ(domains, (std::vector<std::string>{"up.example.com", "down.example.com"}));
    const Json& download = outbounds[0]["streamSettings"]["xhttpSettings"]["extra"]["downloadSettings"];
    EXPECT_EQ(download.contains("sockopt"), !penetrate);
    EXPECT_EQ(outbounds[0]["streamSettings"]["sockopt"]["domainStrategy"], "UseIP");
  }
}

TEST(ManagedServerDialingTest, BootstrapServers) {
  // Without names there is nothing to resolve, so no server is made even though both resolver
  // addresses are given.
  EXPECT_TRUE(ManagedServerDialing::bootstrapServers({}, "10.0.0.1", true, "fd00::1").empty());
  const auto both = ManagedServerDialing::bootstrapServers({"a.example", "b.example"}, "10.0.0.1", true, "fd00::1");
  ASSERT_EQ(both.size(), 2u);
  // The full: prefix limits each entry to that exact name, leaving subdomains out. finalQuery is
  // absent here because another bootstrap server follows.
  EXPECT_EQ(both[0].toJson(),
            Json::parse(R"({"address":"tcp://10.0.0.1","domains":["full:a.example","full:b.example"],)"
                        R"("skipFallback":true,"queryStrategy":"UseIP","tag":"app-dns-bootstrap"})"));
  // An IPv6 address needs brackets in the URL.
  EXPECT_EQ(both[1].address, "tcp://[fd00::1]");
  // Only the last server in the list is marked final; with IPv6 off, the single IPv4 server takes
  // that role.
  EXPECT_EQ(both[1].finalQuery, true);
  // The false switches IPv6 off: fd00::1 is still passed but unused, and the queries narrow from
  // UseIP to UseIPv4.
  const auto v4 = ManagedServerDialing::bootstrapServers({"a.example"}, "10.0.0.1", false, "fd00::1");
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].queryStrategy, "UseIPv4");
  EXPECT_EQ(v4[0].finalQuery, true);
}

}  // namespace
}  // namespace tovik
