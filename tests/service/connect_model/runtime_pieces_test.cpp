/*
 * Checks the pieces from which a runtime Xray configuration is put together: inbound and outbound
 * builders, FakeDNS detection with its address pools, and the linking of proxy entries to a
 * fragment outbound. Builders are compared as literal JSON text, which fixes both key order and
 * the omission of unset options. The FakeDNS and fragment tests also cover the undecided cases,
 * where nothing is to be added or changed. The tests are independent of each other.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "service/connect_model/record_checks.h"
#include "service/connect/fake_dns.h"
#include "service/connect/runtime_inbounds.h"
#include "service/connect/runtime_outbounds.h"
#include "service/connect/xray_fragment.h"

namespace tovik {
namespace {

using test::compact;

// The flag passed to the builders adds "fakedns" to the sniffing overrides.
TEST(RuntimeInboundsTest, BuildersWriteTheRecordOrder) {
  // Options that were not given leave no key behind, so settings hold just the name and the MTU.
  EXPECT_EQ(compact(createTunInbound(false)),
            R"({"listen":"127.0.0.1","protocol":"tun","settings":{"name":"VelmoraTun","mtu":1500},"tag":"tunIn",)"
            R"("sniffing":{"enabled":true,"routeOnly":false,"destOverride":["http","tls","quic"]}})");
  // Sets the optional fields to show where each lands. The empty autoSystemWfpBlockLeak list must
  // come out as [], because a list that is present but empty is different from one that was not
  // given.
  const Json full = createTunInbound(true, {.sniffing = {true, true, true},
                                            .gateway = std::vector<std::string>{"172.19.0.1/30"},
                                            .dns = std::vector<std::string>{"8.8.8.8"},
                                            .autoSystemRoutingTable = std::vector<std::string>{"0.0.0.0/0", "::/0"},
                                            .autoOutboundsInterface = std::string("eth0"),
                                            .autoSystemWfpBlockLeak = std::vector<std::string>{}})
                        .toJson();
  EXPECT_EQ(
      compact(full["settings"]),
      R"({"name":"VelmoraTun","mtu":1500,"gateway":["172.19.0.1/30"],"dns":["8.8.8.8"],)"
      R"("autoSystemRoutingTable":["0.0.0.0/0","::/0"],"autoOutboundsInterface":"eth0","autoSystemWfpBlockLeak":[]})");
  EXPECT_EQ(compact(full["sniffing"]),
            R"({"enabled":true,"routeOnly":true,"destOverride":["http","tls","quic","fakedns"],"metadataOnly":true})");

  // The SOCKS inbound carries the same "tunIn" tag as the TUN one, so routing rules that name the
  // tag fit either. Disabled sniffing shrinks to its enabled flag.
  EXPECT_EQ(compact(createSocksInbound("10808", false, {false, false, false})),
            R"({"listen":"127.0.0.1","port":"10808","protocol":"socks","settings":{"auth":"noauth","udp":true},)"
            R"("tag":"tunIn","sniffing":{"enabled":false}})");
  // The LAN proxy port is a JSON text.
  EXPECT_EQ(
      compact(createLanProxyInbound(11024, true)),
      R"({"listen":"0.0.0.0","port":"11024","protocol":"socks","settings":{"auth":"noauth","udp":true},)"
      R"("tag":"app-lan-proxy","sniffing":{"enabled":true,"routeOnly":false,"destOverride":["http","tls","quic","fakedns"]}})");
}

// In the DNS outbound the hijack rule, limited to certain query types, comes before the return
// rule, which has no condition.
TEST(RuntimeOutboundsTest, BuildersWriteTheRecordOrder) {
  EXPECT_EQ(
      compact(createDnsOutbound(std::nullopt, "dnsOut", true)),
      R"({"tag":"dnsOut","protocol":"dns","settings":{"rewriteNetwork":"tcp","rules":[{"action":"hijack","qType":"1,28"},)"
      R"({"action":"return"}]}})");
  // The first argument names the outbound to dial through and ends up as dialerProxy in the socket
  // options.
  EXPECT_EQ(compact(createDnsOutbound(std::string("proxy-1"), "dnsOut").toJson()["streamSettings"]),
            R"({"sockopt":{"dialerProxy":"proxy-1"}})");
  EXPECT_EQ(compact(createFreedomOutbound("direct")), R"({"tag":"direct","protocol":"freedom"})");
  // Giving an interface is what creates streamSettings; the plain form above has none.
  EXPECT_EQ(compact(createFreedomOutbound("direct", std::string("wlan0"))),
            R"({"tag":"direct","protocol":"freedom","streamSettings":{"sockopt":{"interface":"wlan0"}}})");
  EXPECT_EQ(compact(createBlackholeOutbound()), R"({"tag":"block","protocol":"blackhole"})");
}

// Two ways of detection are covered: usedByRaw on an unparsed configuration and usesServer on a
// typed DNS section.
TEST(FakeDnsTest, Detection) {
  struct Case {
    // A top-level fakedns key counts in any letter case, even with an empty list, but not when
    // null. A server counts as plain text or through its address. The DNS tag does not count, and
    // a servers value that is not a list is ignored without an error.
    const char* configuration;
    bool used;
  } cases[] = {
      {R"({"FakeDNS":{"ipPool":"198.18.0.0/15"}})", true},
      {R"({"fakedns":[]})", true},
      {R"({"fakedns":null})", false},
      {R"({"dns":{"servers":["1.1.1.1","FAKEDNS"]}})", true},
      {R"({"dns":{"servers":[{"address":"FakeDns","domains":["a"]}]}})", true},
      {R"({"dns":{"servers":[{"address":"1.1.1.1"}],"tag":"fakedns"}})", false},
      {R"({"dns":{"servers":"fakedns"}})", false},
      {R"({})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FakeDns::usedByRaw(parseJson(c.configuration)), c.used) << c.configuration;

  // No section and a section without servers are both valid input and mean that FakeDNS is not
  // used.
  EXPECT_FALSE(FakeDns::usesServer(std::nullopt));
  EXPECT_FALSE(FakeDns::usesServer(XrayDns{}));
  const auto without = XrayDns::fromJson(parseJson(R"({"servers":[{"address":"tcp://8.8.8.8"}]})"));
  EXPECT_FALSE(FakeDns::usesServer(without));
  // Without a FakeDNS server there is no pool list at all, rather than an empty one.
  EXPECT_FALSE(FakeDns::poolsFor(without));
  const auto with = XrayDns::fromJson(parseJson(R"({"servers":[{"address":"tcp://8.8.8.8"},{"address":"FakeDNS"}]})"));
  const auto pools = FakeDns::poolsFor(with);
  // Asserted, since the lines below dereference the result and index its two entries.
  ASSERT_TRUE(pools);
  ASSERT_EQ(pools->size(), 2u);
  EXPECT_EQ(compact(Json::array({pools->at(0).toJson(), pools->at(1).toJson()})),
            R"([{"ipPool":"198.19.0.0/16","poolSize":32768},{"ipPool":"2001:2::/48","poolSize":32768}])");
  EXPECT_TRUE(FakeDns::isAddress("fAkEdNs"));
  // Only the address text itself matches; an object that holds such an address does not.
  EXPECT_FALSE(FakeDns::isAddress(Json::object({{"address", "fakedns"}})));
}

// connectEntries returns changed copies, and the caller's entries must stay as they were.
TEST(XrayFragmentTest, ConnectEntries) {
  const std::vector<Json> entries = {parseJson(R"({"tag":"a","protocol":"vless"})"),
                                     parseJson(R"({"tag":"b","protocol":"trojan","streamSettings":{"network":"ws"}})")};
  const Json direct = parseJson(R"({"tag":"direct","protocol":"freedom"})");

  // The other outbounds include no fragment outbound, so the copies equal the entries.
  auto copies = XrayFragment::connectEntries(entries, {direct});
  EXPECT_EQ(copies, entries);
  copies[0]["tag"] = "changed";  // copies never reach the caller's entries
  EXPECT_EQ(entries[0]["tag"], "a");

  // With a fragment outbound present each entry is made to dial through it. Entry "a" has no
  // streamSettings and gets them; entry "b" keeps its network "ws" and gains sockopt beside it.
  const auto connected = XrayFragment::connectEntries(entries, {direct, XrayFragment::defaultOutbound()});
  EXPECT_EQ(compact(connected[0]),
            R"({"tag":"a","protocol":"vless","streamSettings":{"sockopt":{"dialerProxy":"fragment"}}})");
  EXPECT_EQ(compact(connected[1]["streamSettings"]), R"({"network":"ws","sockopt":{"dialerProxy":"fragment"}})");
  // The added settings went into the copy, not into the source entry.
  EXPECT_FALSE(entries[0].contains("streamSettings"));

  // A tag "fragment" that is no freedom outbound is not the fragment outbound.
  EXPECT_FALSE(XrayFragment::matches(parseJson(R"({"tag":"fragment","protocol":"vless"})")));
  EXPECT_EQ(compact(XrayFragment::defaultOutbound()),
            R"({"tag":"fragment","protocol":"freedom","streamSettings":{"finalmask":{"tcp":[{"type":"fragment",)"
            R"("settings":{"packets":"tlshello","length":"100-200","delay":"10-20"}}]}}})");
}

}  // namespace
}  // namespace tovik
