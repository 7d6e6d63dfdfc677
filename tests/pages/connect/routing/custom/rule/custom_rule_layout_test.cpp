// The rule page's width rules: 720 itself is narrow.

#include "pages/connect/routing/custom/rule/custom_rule_layout.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

TEST(CustomRuleLayoutTest, WidthRules) {
  struct Case {
    int width;
    bool header;
    int side;
  };
  for (const Case c : {Case{320, false, 16}, Case{720, false, 16}, Case{721, true, 28}, Case{1200, true, 28}}) {
    EXPECT_EQ(ruleCardHeaderShown(c.width), c.header) << c.width;
    EXPECT_EQ(ruleBodySidePadding(c.width), c.side) << c.width;
  }
}

}  // namespace
}  // namespace tovik
