/*
 * Checks how a stored dialing choice, combined with whether IPv6 is enabled, turns into the
 * strategy and Happy Eyeballs flag that take effect. A table drives the main test through fromJson
 * and effective, and a second test covers lenient reading, the written forms and hashing.
 */
#include <gtest/gtest.h>

#include "service/connect/server_dialing_settings.h"

namespace tovik {
namespace {

// One row: the stored name and flag, the IPv6 state, and the expected result.
struct EffectiveCase {
  const char* stored;
  bool happyEyeballs;
  bool ipv6Enabled;
  const char* strategy;
  bool effectiveHappyEyeballs;
};

// Happy Eyeballs survives only for "system" and "useIp" with IPv6 enabled. It also lifts "system"
// from AsIs to UseIP. With IPv6 disabled, "useIp", "ipv6" and "ipv6First" come down to UseIPv4,
// while "system" stays AsIs.
TEST(ServerDialingSettingsTest, EffectiveFormFollowsTheTable) {
  const EffectiveCase cases[] = {
      {"system", true, true, "UseIP", true},         {"system", true, false, "AsIs", false},
      {"system", false, true, "AsIs", false},        {"useIp", true, true, "UseIP", true},
      {"useIp", false, true, "UseIP", false},        {"useIp", true, false, "UseIPv4", false},
      {"ipv4", false, true, "UseIPv4", false},       {"ipv6", false, true, "UseIPv6", false},
      {"ipv6", false, false, "UseIPv4", false},      {"ipv4First", true, true, "UseIPv4v6", false},
      {"ipv6First", true, true, "UseIPv6v4", false}, {"ipv6First", false, false, "UseIPv4", false},
  };
  for (const auto& c : cases) {
    const auto settings =
        ServerDialingSettings::fromJson({{"domainStrategy", c.stored}, {"happyEyeballs", c.happyEyeballs}});
    const auto effective = settings.effective(c.ipv6Enabled);
    EXPECT_EQ(effective, (EffectiveServerDialing{c.strategy, c.effectiveHappyEyeballs}))
        << c.stored << " he=" << c.happyEyeballs << " ipv6=" << c.ipv6Enabled;
  }
}

TEST(ServerDialingSettingsTest, ReadingIsTolerantOfStrategyButNotOfFlagType) {
  EXPECT_EQ(ServerDialingSettings::fromJson(Json::object()), ServerDialingSettings{});
  EXPECT_EQ(ServerDialingSettings::fromJson(Json::object()).effective(true), (EffectiveServerDialing{"AsIs", false}));
  // An Xray strategy text is no stored name; non-text and null read as the default too.
  for (const Json& value : {Json("UseIP"), Json(3), Json(nullptr), Json("IPV4")}) {
    EXPECT_EQ(ServerDialingSettings::fromJson({{"domainStrategy", value}}).domainStrategy,
              ServerDomainStrategy::system);
  }
  EXPECT_EQ(ServerDialingSettings::fromJson({{"happyEyeballs", nullptr}}).happyEyeballs, false);
  // A flag of the wrong type throws, where an unknown strategy quietly becomes the default.
  EXPECT_ANY_THROW(ServerDialingSettings::fromJson({{"happyEyeballs", "true"}}));
  // The unknown name is not preserved: writing the record back stores "system".
  EXPECT_EQ(ServerDialingSettings::fromJson({{"domainStrategy", "bogus"}}).toJson().dump(),
            R"({"domainStrategy":"system","happyEyeballs":false})");
  EXPECT_EQ(ServerDialingSettings::fromJson({{"happyEyeballs", true}, {"domainStrategy", "ipv6First"}}).toJson().dump(),
            R"({"domainStrategy":"ipv6First","happyEyeballs":true})");
  EXPECT_EQ(toString(ServerDomainStrategy::ipv4First), "ServerDomainStrategy.ipv4First");
  EXPECT_EQ((EffectiveServerDialing{"UseIP", true}).toJson().dump(),
            R"({"domainStrategy":"UseIP","happyEyeballs":true})");
  // Equal values must hash equally, or lookups in hashed containers would miss them.
  EXPECT_EQ(std::hash<EffectiveServerDialing>{}({"UseIP", true}), std::hash<EffectiveServerDialing>{}({"UseIP", true}));
}

}  // namespace
}  // namespace tovik
