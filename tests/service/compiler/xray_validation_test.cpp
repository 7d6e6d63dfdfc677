// The configuration texts handed to the core's configuration test.

#include <gtest/gtest.h>

#include "service/connect/compiler/xray_validation.h"

namespace tovik {
namespace {

// The input has an empty outbounds list and no inbounds, so the inbound read back here was put in
// by full() itself. Its port is the number 1080, unlike the text port that normal() writes.
TEST(XrayValidationTest, FullAddsTunnelThenReplacesItWithLoopbackSocks) {
  const Json text = Json::parse(XrayValidation::full(Json::parse(R"({"outbounds":[]})")));
  const Json& inbound = text["inbounds"][0];
  EXPECT_EQ(inbound["tag"], "tunIn");
  EXPECT_EQ(inbound["protocol"], "socks");
  EXPECT_EQ(inbound["listen"], "127.0.0.1");
  EXPECT_EQ(inbound["port"], 1080);
  EXPECT_EQ(inbound["settings"], Json::parse(R"({"auth":"noauth","udp":true})"));
  EXPECT_EQ(text["log"], Json::parse(R"({"access":"none","error":"none","loglevel":"none","dnsLog":false})"));
}

// Keys that must go sit beside a sibling that must stay, such as "other" and "x" in the policy, so
// stripping too much fails here as well as stripping too little.
TEST(XrayValidationTest, RawStripsStatisticsStrategiesAndInterface) {
  const Json input = Json::parse(
      R"({"metrics":{"listen":"127.0.0.1:1"},"geodata":{},"env":{"XRAY_TUN_FD":"3","a":"b"},)"
      R"("policy":{"system":{"statsInboundUplink":true,"other":1},"levels":{"0":{"statsUserDownlink":true,"x":1}}},)"
      R"("dns":{"queryStrategy":"UseIP","servers":[{"address":"1.1.1.1","queryStrategy":"UseIP"},"8.8.8.8"]},)"
      R"("outbounds":[{"tag":"a","protocol":"freedom","streamSettings":{"sockopt":{"interface":"eth0"}}},)"
      R"({"tag":"b","protocol":"freedom","streamSettings":{"network":"tcp","sockopt":{"interface":"eth0","mark":1}}},"text"]})");
  const Json text = Json::parse(XrayValidation::raw(input));
  EXPECT_FALSE(text.contains("metrics"));
  EXPECT_FALSE(text.contains("geodata"));
  EXPECT_EQ(text["stats"], Json::object());
  // The descriptor entry goes, the user's own "a" stays, and the two location entries are added.
  EXPECT_EQ(text["env"], Json::parse(R"({"a":"b","xray.location.asset":"dat","xray.location.cert":"dat"})"));
  EXPECT_EQ(text["policy"], Json::parse(R"({"system":{"other":1},"levels":{"0":{"x":1}}})"));
  EXPECT_EQ(text["dns"], Json::parse(R"({"servers":[{"address":"1.1.1.1"},"8.8.8.8"]})"));
  // Taking out the interface leaves sockopt empty, which in turn leaves streamSettings empty, and
  // both are dropped. The next outbound keeps both, because "mark" and "network" remain in them.
  EXPECT_EQ(text["outbounds"][0], Json::parse(R"({"tag":"a","protocol":"freedom"})"));
  EXPECT_EQ(text["outbounds"][1]["streamSettings"], Json::parse(R"({"network":"tcp","sockopt":{"mark":1}})"));
  // An outbound that is not an object has nothing to strip and keeps its place in the list.
  EXPECT_EQ(text["outbounds"][2], "text");

  // An env that is not an object is passed on as it is, without the location entries.
  EXPECT_EQ(Json::parse(XrayValidation::raw(Json::parse(R"({"env":"keep"})")))["env"], "keep");
}

TEST(XrayValidationTest, NormalUsesTextPort) {
  XrayJson config;
  XrayInbound tun;
  tun.tag = "tunIn";
  tun.protocol = "tun";
  config.inbounds = std::vector<XrayInbound>{tun};
  config.metrics = XrayMetrics{"127.0.0.1:1"};
  const Json text = Json::parse(XrayValidation::normal(config));
  // Json does not treat the text "1080" and the number 1080 as equal, so this fixes the type as
  // well as the value.
  EXPECT_EQ(text["inbounds"][0]["port"], "1080");
  EXPECT_EQ(text["inbounds"][0]["protocol"], "socks");
  EXPECT_FALSE(text.contains("metrics"));
  // The config never set outbounds, so the key has to be absent rather than null or an empty list.
  EXPECT_FALSE(text.contains("outbounds"));
}

// One entry that is not an object is enough for the whole list to be wrapped as it stands, with no
// env or other additions. The second call leaves that entry out and gets the env.
TEST(XrayValidationTest, NodesWithANonObjectPassUnchanged) {
  const std::vector<Json> outbounds{Json::parse(R"({"tag":"a","protocol":"freedom"})"), "text"};
  const Json expected = Json{{"outbounds", Json(outbounds)}};
  EXPECT_EQ(Json::parse(XrayValidation::nodes(outbounds)), expected);
  const Json text = Json::parse(XrayValidation::nodes({outbounds.front()}));
  EXPECT_TRUE(text.contains("env"));
  EXPECT_EQ(text["outbounds"][0], outbounds.front());
}

}  // namespace
}  // namespace tovik
