/*
 * Checks the workspace layout computed from a height and a width against worked numbers: the
 * scaled gaps, the cap on header and footer, the side padding and scrolling, with zero and NaN
 * among the inputs.
 */
#include "pages/shared/widgets/json_editor_workspace_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovik {
namespace {

TEST(JsonEditorWorkspaceLayoutTest, FollowsTheHeightAndWidthRules) {
  struct Case {
    double height;
    double width;
    double scale;
    double layoutHeight;
    double cap;
    double side;
    bool scrolls;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At a height of 800 the gaps take 16 + 16 + 7 + 12 = 51, and a quarter of the other 749 is the
  // cap, 187.25. At 240 the cap stops at 48, so the layout needs 51 + 160 + 2 * 48 = 307 and
  // scrolls.
  const std::vector<Case> cases = {
      {800, 1000, 1, 800, 187.25, 28, false}, {240, 1000, 1, 307, 48, 28, true},
      {0, 1000, 0, 256, 48, 28, true},        {nan, 1000, 0, 256, 48, 28, true},
      {120, 720, 0.5, 281.5, 48, 14, true},   {800, 721, 1, 800, 187.25, 28, false},
      {800, nan, 1, 800, 187.25, 28, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " x " + std::to_string(c.width));
    const JsonEditorWorkspaceLayout layout = JsonEditorWorkspaceLayout::compute(c.height, c.width);
    EXPECT_DOUBLE_EQ(layout.scale, c.scale);
    EXPECT_DOUBLE_EQ(layout.topPadding, 16 * c.scale);
    EXPECT_DOUBLE_EQ(layout.headerGap, 16 * c.scale);
    EXPECT_DOUBLE_EQ(layout.footerGap, 7 * c.scale);
    EXPECT_DOUBLE_EQ(layout.bottomPadding, 12 * c.scale);
    EXPECT_DOUBLE_EQ(layout.layoutHeight, c.layoutHeight);
    EXPECT_DOUBLE_EQ(layout.partCap, c.cap);
    EXPECT_EQ(layout.sidePadding, c.side);
    EXPECT_EQ(layout.scrolls, c.scrolls);
    // Header and footer at their caps still leave the editor its 160.
    EXPECT_GE(layout.layoutHeight - 51 * layout.scale - 2 * layout.partCap, 160 - 1e-9);
  }
}

}  // namespace
}  // namespace tovik
