// The advanced pages' formatting and layout rules, as tables.

#include <gtest/gtest.h>

#include "pages/advanced/advanced_tab_rules.h"
#include "pages/advanced/policy/policy_layout_rules.h"
#include "pages/advanced/uptime_text.h"

namespace tovik {
namespace {

TEST(AdvancedRules, Uptime) {
  struct Case {
    bool connected;
    std::int64_t start;
    std::int64_t now;
    const char* text;
  };
  const std::int64_t t0 = 1'700'000'000'000;
  const Case cases[] = {
      {false, t0, t0 + 5000, "\u2014"},  // not connected
      {true, 0, t0, "\u2014"},           // no start time
      {true, 1, 1, "0:00:00"},           // the earliest start there is
      {true, t0, t0 + 999, "0:00:00"},   // whole seconds only
      {true, t0, t0 + (5 * 60 + 9) * 1000, "0:05:09"},
      {true, t0, t0 + 27LL * 3600 * 1000, "27:00:00"},  // hours go past 23
      {true, t0, t0 + 100LL * 3600 * 1000, "100:00:00"},
      {true, t0, t0 + (3600 + 60 + 1) * 1000 + 500, "1:01:01"},
      {true, t0 + 60'000, t0, "0:00:00"},  // a start in the future
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uptimeText(c.connected, c.start, c.now), QString::fromUtf8(c.text)) << c.start << " " << c.now;
  }
}

TEST(AdvancedRules, ValueRowsStackWhenEitherTextNeedsMoreThanItsShare) {
  struct Case {
    double width;
    bool icon;
    double label;
    double value;
    bool sideBySide;
  };
  // 360 wide: 360 - 24 - 12 = 324 to share, label up to 180, value up to 144.
  const Case cases[] = {
      {360, false, 180, 144, true},  {360, false, 181, 100, false}, {360, false, 100, 145, false},
      {360, true, 162, 128, true},   {360, true, 163, 100, false},  {36, false, 0, 0, false},
      {1000, false, 300, 300, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policyValueRowSideBySide(c.width, c.icon, c.label, c.value), c.sideBySide)
        << c.width << " " << c.icon << " " << c.label << " " << c.value;
  }
}

TEST(AdvancedRules, SizesOfRowsGuttersTabsAndBadges) {
  EXPECT_EQ(policyRowMinHeight(std::nullopt, 720), 56);
  EXPECT_EQ(policyRowMinHeight(std::nullopt, 721), 48);
  EXPECT_EQ(policyRowMinHeight(60.0, 400), 60);
  const std::pair<double, double> gutters[] = {{480, 14},        {720, 14},  {721, 28.84},
                                               {500 / 0.04, 48}, {1000, 40}, {1300, 48}};
  for (const auto& [width, gutter] : gutters) EXPECT_NEAR(advancedPageGutter(width), gutter, 0.01) << width;
  EXPECT_EQ(advancedTabHeight(10), 46);
  EXPECT_EQ(advancedTabHeight(30), 50);
  EXPECT_EQ(advancedTabBarPadding(720), 14);
  EXPECT_EQ(advancedTabBarPadding(800), 28);
  // 400 available: each tab may use (400 - 28) / 2 - 24 = 162.
  EXPECT_TRUE(advancedTabsShareBar(480, 400, {162, 40}));
  EXPECT_FALSE(advancedTabsShareBar(480, 400, {163, 40}));
  EXPECT_FALSE(advancedTabsShareBar(1200, 1100, {50, 40}));  // wide windows always scroll
  EXPECT_TRUE(advancedTabsShareBar(300, 20, {1}));           // at least 1 each, never negative
  EXPECT_FALSE(advancedTabsShareBar(300, 20, {2}));
  EXPECT_EQ(bypassCountBadge(3, 64), QStringLiteral("3 / 64"));
}

}  // namespace
}  // namespace tovik
