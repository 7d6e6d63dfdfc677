/*
 * Pins down the JSON form of the Xray configuration records. Text is parsed to Json, a record's
 * fromJson reads it and toJson writes it back; where the result is compared as compact text,
 * member order counts as much as the values. Some records are filled in code instead, to check
 * which members are written by default. The tests share no state.
 */
#include "core/model/xray_json.h"

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/tools/json.h"

namespace tovik {
namespace {

std::string written(const Json& json) { return writeJsonCompact(json); }

// The outbound is held as plain Json, so its own member order (z before a) and the null inside its
// list come through, although a null member of a record would be left out.
TEST(XrayJsonRecord, OnlyOutboundsWritesExactlyThemUnchanged) {
  const Json outbound = Json::parse(R"({"protocol":"vless","tag":"proxy","settings":{"z":1,"a":[null]}})");
  XrayJson root;
  root.outbounds = std::vector<Json>{outbound};
  EXPECT_EQ(written(root.toJson()),
            R"({"outbounds":[{"protocol":"vless","tag":"proxy","settings":{"z":1,"a":[null]}}]})");
}

// The expected text also shows what reading changes: the unknown member is gone, the contents of
// stats shrink to {}, and 256.0 is written as 256. The empty domain list stays as [].
TEST(XrayJsonRecord, SectionsAreWrittenInTheFixedOrderWhateverTheReadOrder) {
  const Json source = Json::parse(R"({
    "observatory": {"probeInterval": "60s", "subjectSelector": ["p"]},
    "metrics": {"listen": "127.0.0.1:1"},
    "stats": {"anything": [1, 2]},
    "policy": {"system": {"statsOutboundDownlink": true, "statsInboundUplink": false}},
    "outbounds": [{"tag": "direct"}],
    "inbounds": [{"tag": "in", "sniffing": {"metadataOnly": true, "enabled": true}, "port": "1080"}],
    "routing": {"rules": [{"outboundTag": "direct", "domain": []}], "domainStrategy": "AsIs"},
    "fakedns": [{"poolSize": 256.0, "ipPool": "198.18.0.0/15"}],
    "dns": {"disableCache": true, "servers": [{"tag": "d", "address": "1.1.1.1"}]},
    "log": {"loglevel": "warning", "access": "a.log"},
    "geodata": {"assets": [{"url": "u", "file": "f"}]},
    "env": {"xray.location.cert": "c", "xray.location.asset": "a"},
    "unknown": 1
  })");
  const XrayJson root = XrayJson::fromJson(source);
  EXPECT_EQ(written(root.toJson()),
            R"({"env":{"xray.location.asset":"a","xray.location.cert":"c"},)"
            R"("geodata":{"assets":[{"file":"f","url":"u"}]},)"
            R"("log":{"access":"a.log","loglevel":"warning"},)"
            R"("dns":{"servers":[{"address":"1.1.1.1","tag":"d"}],"disableCache":true},)"
            R"("fakedns":[{"ipPool":"198.18.0.0/15","poolSize":256}],)"
            R"("routing":{"domainStrategy":"AsIs","rules":[{"domain":[],"outboundTag":"direct"}]},)"
            R"("inbounds":[{"port":"1080","tag":"in","sniffing":{"enabled":true,"metadataOnly":true}}],)"
            R"("outbounds":[{"tag":"direct"}],)"
            R"("policy":{"system":{"statsInboundUplink":false,"statsOutboundDownlink":true}},)"
            R"("stats":{},)"
            R"("metrics":{"listen":"127.0.0.1:1"},)"
            R"("observatory":{"subjectSelector":["p"],"probeInterval":"60s"}})");
  // Reading the written form back gives the same record.
  EXPECT_EQ(XrayJson::fromJson(root.toJson()), root);
}

// False is a value and must be written, unlike null. The inbound whose members are all null still
// counts as an entry, so it becomes {} instead of leaving the list.
TEST(XrayJsonRecord, NullReadsAsAbsentAndIsNeverWritten) {
  const XrayJson root = XrayJson::fromJson(Json::parse(
      R"({"log":{"access":null,"dnsLog":false},"routing":null,"inbounds":[{"tag":null,"settings":null}]})"));
  EXPECT_FALSE(root.routing);
  EXPECT_FALSE(root.log->access);
  EXPECT_EQ(written(root.toJson()), R"({"log":{"dnsLog":false},"inbounds":[{}]})");
}

TEST(XrayJsonRecord, RulePortAndNetworkAreKeptExactly) {
  // The inner quotes belong to the JSON, so the rule gets a number, a text and a mixed list in
  // turn. Each keeps its form: 443 does not turn into text.
  for (const char* port : {"443", R"("1000-2000")", R"([80,"443"])"}) {
    const Json source = Json::parse(std::string(R"({"port":)") + port + R"(,"network":"tcp,udp"})");
    EXPECT_EQ(XrayRoutingRule::fromJson(source).toJson(), source) << port;
  }
}

// Each text holds one wrong value, some deep inside nested records, and the error has to leave the
// outermost read instead of the bad part being skipped.
TEST(XrayJsonRecord, WrongTypesFailTheWholeRead) {
  const char* bad[] = {
      R"({"inbounds":[{"port":1080}]})",            // the port is text, never a number
      R"({"stats":5})",                             // sections must be objects
      R"({"log":{"dnsLog":"true"}})",               // booleans are not coerced
      R"({"outbounds":[{"tag":"a"},"b"]})",         // every outbound must be an object
      R"({"outbounds":{"tag":"a"}})",               // the list must be an array
      R"({"routing":{"rules":[{"domain":[1]}]}})",  // lists of text hold only strings
      R"({"inbounds":[{"settings":[]}]})",          // inbound settings must be an object
      R"({"fakedns":[{"poolSize":"256"}]})",        // a count must be a number
      R"({"inbounds":[1]})",                        // records must be objects
  };
  for (const char* text : bad) EXPECT_THROW(XrayJson::fromJson(Json::parse(text)), FormatError) << text;

  // Counterpart of the first bad text: the same member is accepted once its value is quoted.
  const XrayInbound inbound = XrayInbound::fromJson(Json::parse(R"({"port":"1080"})"));
  EXPECT_EQ(inbound.port, "1080");
}

// The number is cut, not rounded: 1.9 gives 1, where rounding would give 2.
TEST(XrayJsonRecord, PoolSizeDropsTheFraction) {
  EXPECT_EQ(XrayFakeDns::fromJson(Json::parse(R"({"poolSize":256.0})")).poolSize, 256);
  EXPECT_EQ(XrayFakeDns::fromJson(Json::parse(R"({"poolSize":1.9})")).poolSize, 1);
}

TEST(XrayJsonRecord, WriteOnlyRecordsHaveTheirFixedMembers) {
  EXPECT_EQ(written(XrayInboundTunSettings{}.toJson()), R"({"name":"VelmoraTun","mtu":1500})");
  XrayInboundTunSettings tun;
  // A list that is set but empty is written as [], whereas an unset one leaves its member out.
  tun.autoSystemWfpBlockLeak = std::vector<std::string>{};
  tun.gateway = std::vector<std::string>{"10.0.0.1"};
  EXPECT_EQ(written(tun.toJson()),
            R"({"name":"VelmoraTun","mtu":1500,"gateway":["10.0.0.1"],"autoSystemWfpBlockLeak":[]})");
  EXPECT_EQ(written(XrayInboundSocksSettings{}.toJson()), R"({"auth":"noauth","udp":true})");

  // The braces fill the members by position (tag, protocol, settings, stream settings), so
  // reordering the struct's fields would change what these lines mean.
  EXPECT_EQ(written(XrayOutbound{"direct", "freedom", {}, {}}.toJson()), R"({"tag":"direct","protocol":"freedom"})");
  XrayOutbound fragment{"fragment", "freedom", Json::parse(R"({"fragment":{}})"),
                        XrayStreamSettings{XraySockopt{"proxy", "eth0"}, std::nullopt}};
  EXPECT_EQ(written(fragment.toJson()), R"({"tag":"fragment","protocol":"freedom","settings":{"fragment":{}},)"
                                        R"("streamSettings":{"sockopt":{"dialerProxy":"proxy","interface":"eth0"}}})");
  EXPECT_EQ(written(XrayOutboundDnsRule{"hijack", "1,28"}.toJson()), R"({"action":"hijack","qType":"1,28"})");
  EXPECT_EQ(written(XrayOutboundDnsRule{"direct", {}}.toJson()), R"({"action":"direct"})");
}

}  // namespace
}  // namespace tovik
