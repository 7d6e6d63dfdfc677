// The routing kit's rules as tables: compact widths, row sizes, body widths, resolver keys, the
// probe interval choices, and the resolver list edits the DNS form hands over.

#include <gtest/gtest.h>

#include "pages/connect/routing/shared/routing_form_edits.h"
#include "pages/connect/routing/shared/routing_layout_rules.h"

namespace tovik {
namespace {

// Pins the layout and list-edit rules of the routing pages as plain input and output, with no
// window, database or service involved. The width tables sit on both sides of each switch point,
// so a threshold moved by a single pixel fails a row. The resolver edits take a settings value and
// give back another one, and an edit that cannot apply is expected to return settings equal to its
// input.
TEST(RoutingLayoutRulesTest, CompactUpToAndIncluding720) {
  struct Case {
    int width;
    bool compact;
    int minHeight;
    int icon;
  };
  for (const Case& c :
       {Case{480, true, 56, 20}, Case{720, true, 56, 20}, Case{721, false, 48, 22}, Case{1200, false, 48, 22}}) {
    EXPECT_EQ(isRoutingCompact(c.width), c.compact) << c.width;
    const RoutingRowMetrics m = routingRowMetrics(c.width);
    EXPECT_EQ(m.minHeight, c.minHeight) << c.width;
    EXPECT_EQ(m.iconSize, c.icon) << c.width;
    EXPECT_EQ(m.valueOnOwnLine, c.compact) << c.width;
  }
}

TEST(RoutingLayoutRulesTest, BodyWidthIsLimitedOnceTheBreakpointIsAvailable) {
  struct Case {
    int available;
    int max;
    int width;
  };
  // The limit needs both a width of at least 840 and a maximum below that width. So 839 stays 839
  // although the maximum is 816, 840 drops to 816, and 1200 under a maximum of 1220 keeps its own
  // 1200.
  for (const Case& c : {Case{839, 816, 839}, Case{840, 816, 816}, Case{1200, 816, 816}, Case{1200, 1220, 1200},
                        Case{1400, 1220, 1220}}) {
    EXPECT_EQ(limitedBodyWidth(c.available, c.max), c.width) << c.available << " " << c.max;
  }
}

TEST(RoutingLayoutRulesTest, ResolverKeysAndPickerChoices) {
  EXPECT_EQ(resolverRowKey(true, 0), QStringLiteral("dns-proxy-0"));
  EXPECT_EQ(resolverRowKey(false, 2), QStringLiteral("dns-direct-2"));

  const auto known = probeIntervalChoices(QStringLiteral("60s"), "30 seconds", "60 seconds", "5 minutes");
  EXPECT_EQ(known.size(), 3u);
  // 45s is not one of the three presets, so it is appended as a fourth choice labelled with its
  // own value. Without it a stored custom interval would have no entry in the picker.
  const auto other = probeIntervalChoices(QStringLiteral("45s"), "30 seconds", "60 seconds", "5 minutes");
  ASSERT_EQ(other.size(), 4u);
  EXPECT_EQ(other.back(), std::make_pair(QStringLiteral("45s"), QStringLiteral("45s")));
  EXPECT_EQ(choiceLabel(QStringLiteral("45s"), other), QStringLiteral("45s"));
  EXPECT_EQ(choiceLabel(QStringLiteral("300s"), known), QStringLiteral("5 minutes"));
  // A value found in no choice is its own label, so the lookup does not come back empty.
  EXPECT_EQ(choiceLabel(QStringLiteral("random"), known), QStringLiteral("random"));
}

TEST(RoutingFormEditsTest, EditsWorkOnACopyOfTheEffectiveList) {
  RoutingDnsSettings empty;
  empty.proxyResolvers.clear();
  empty.directResolvers.clear();

  // With nothing stored, the edit starts from the default resolver: that default is written out
  // first and the blank row follows it. Appending to the empty stored list would lose the resolver
  // that was in effect.
  const RoutingDnsSettings added = withResolverAdded(empty, true);
  EXPECT_EQ(added.proxyResolvers, (std::vector<RoutingDnsResolver>{{"tcp://8.8.8.8"}, {""}}));
  EXPECT_TRUE(added.directResolvers.empty());

  // Row 0 can be typed over although the stored list is empty, since it stands for the default.
  // The untouched proxy list stays empty, so its default is not written into the settings.
  const RoutingDnsSettings typed = withResolverAddress(empty, false, 0, QStringLiteral("tcp://1.1.1.1"));
  EXPECT_EQ(typed.directResolvers, (std::vector<RoutingDnsResolver>{{"tcp://1.1.1.1"}}));
  EXPECT_TRUE(typed.proxyResolvers.empty());

  RoutingDnsSettings three;
  three.proxyResolvers = {{"a"}, {"b"}, {"c"}};
  EXPECT_EQ(withResolverRemoved(three, true, 1).proxyResolvers, (std::vector<RoutingDnsResolver>{{"a"}, {"c"}}));
  EXPECT_EQ(withResolverRemoved(three, true, 0), three);  // the first stays
  EXPECT_EQ(withResolverRemoved(three, true, 7), three);  // out of range
  // Index 3 is one past the last of three rows; the edit is ignored and does not append.
  EXPECT_EQ(withResolverAddress(three, true, 3, "x"), three);
}

}  // namespace
}  // namespace tovik
