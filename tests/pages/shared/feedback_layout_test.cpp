/*
 * Checks the size calculations behind toasts and dialogs: it feeds them window sizes, label widths
 * and text scales and compares the returned numbers, without creating a widget. Several tables
 * hold sizes on both sides of a limit, so a limit moved by one pixel, or a < turned into <=, fails
 * a case. The numbers are compared exactly, with no tolerance. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "pages/shared/feedback_layout.h"

namespace tovik {
namespace {

using Placement = ToastLayout::Placement;

// Below 600 the toast takes the window less 32, with its least and greatest width equal: 599 gives
// 567. At 20 that would be -12 and is held at 0. From 600 on the range is 320 to 420 and the toast
// moves to the right.
TEST(FeedbackLayout, ToastWidths) {
  struct Case {
    double window;
    ToastLayout expected;
  };
  const std::array<Case, 6> cases{{
      {500, {true, 468, 468, Placement::bottomCenter}},
      {599, {true, 567, 567, Placement::bottomCenter}},
      {600, {false, 320, 420, Placement::bottomRight}},
      {1000, {false, 320, 420, Placement::bottomRight}},
      {20, {true, 0, 0, Placement::bottomCenter}},
      {0, {true, 0, 0, Placement::bottomCenter}},
  }};
  for (const auto& c : cases) EXPECT_EQ(toastLayout(c.window), c.expected) << c.window;
}

TEST(FeedbackLayout, DialogButtonsAndCloseButton) {
  // 720 still counts as narrow and 721 does not; Android keeps 48 even at 1000.
  EXPECT_EQ(dialogButtonMinHeight(721), 42);
  EXPECT_EQ(dialogButtonMinHeight(720), 48);
  EXPECT_EQ(dialogButtonMinHeight(1000, TargetPlatform::android), 48);
  // The label and its padding are rounded up to a whole pixel: 40.2 + 32 = 72.2 gives 73, and the
  // flag adds 2 more.
  EXPECT_EQ(dialogActionWidth(40.2, false), 73);
  EXPECT_EQ(dialogActionWidth(40.2, true), 75);
  EXPECT_EQ(dialogCloseButtonSize(TargetPlatform::desktop), 40);
  EXPECT_EQ(dialogCloseButtonSize(TargetPlatform::iOS), 44);
  EXPECT_EQ(dialogCloseButtonSize(TargetPlatform::android), 48);
}

// The dialog takes the window less 32, at most 520, which leaves 472 for the buttons. Labels of
// 200 and 196 need 234 + 228 + 10 = 472 and fit; 197 makes 473 and stacks. At 550 even short
// labels stack.
TEST(FeedbackLayout, ConfirmDialogStacking) {
  struct Case {
    const char* name;
    double window;
    double cancel;
    double confirm;
    double width;
    bool stacked;
    double radius;
  };
  // Side by side needs (cancel + 34) + (confirm + 32) + 10 <= D - 48.
  const std::array<Case, 7> cases{{
      {"550 wide: always stacked", 550, 30, 20, 518, true, 0},
      {"560 wide, short labels", 560, 30, 20, 520, false, 0},
      {"1000 wide, short labels", 1000, 30, 20, 520, false, 8},
      {"labels exactly filling 472", 1000, 200, 196, 520, false, 8},
      {"labels one pixel over 472", 1000, 200, 197, 520, true, 8},
      {"639 wide: square", 639, 30, 20, 520, false, 0},
      {"400 wide", 400, 30, 20, 368, true, 0},
  }};
  for (const auto& c : cases) {
    const auto layout = confirmDialogLayout(c.window, 800, c.window, c.cancel, c.confirm);
    EXPECT_EQ(layout.width, c.width) << c.name;
    EXPECT_EQ(layout.stacked, c.stacked) << c.name;
    EXPECT_EQ(layout.cornerRadius, c.radius) << c.name;
    EXPECT_EQ(layout.maxHeight, 720) << c.name;
  }
  // The space the route gives counts too: a wide window with a narrow slot stacks.
  EXPECT_TRUE(confirmDialogLayout(1000, 800, 500, 30, 20).stacked);
}

// The greatest width is the window less 32, up to 440. The least is 320 but may not exceed the
// greatest, so a window of 300 gives 268 for both, and 10 gives 0.
TEST(FeedbackLayout, PermissionDialogWidths) {
  EXPECT_EQ(permissionDialogLayout(1000, 1000), (PermissionDialogLayout{320, 440, 480}));
  EXPECT_EQ(permissionDialogLayout(400, 500), (PermissionDialogLayout{320, 368, 240}));
  EXPECT_EQ(permissionDialogLayout(300, 500), (PermissionDialogLayout{268, 268, 240}));
  EXPECT_EQ(permissionDialogLayout(10, 500), (PermissionDialogLayout{0, 0, 240}));
}

TEST(FeedbackLayout, AppDialogFrame) {
  struct Case {
    const char* name;
    double w, h, keyboard, safe;
    AppDialogFrameLayout expected;
  };
  // The keyboard is added to the bottom inset, 20 + 200 = 220, and taken from the height with
  // another 32: 600 - 200 - 32 = 368. The compact case gives 700 - 100 - 32 = 568.
  const std::array<Case, 4> cases{{
      {"800 x 1000", 800, 1000, 0, 0, {false, 20, 20, 20, 20, 540, 820}},
      {"wide with keyboard", 800, 600, 200, 0, {false, 20, 20, 20, 220, 540, 368}},
      {"compact with safe area", 400, 700, 0, 30, {true, 0, 0, 0, 0, 400, 660}},
      {"compact with keyboard drops the safe area", 400, 700, 100, 30, {true, 0, 0, 0, 100, 400, 568}},
  }};
  for (const auto& c : cases) EXPECT_EQ(appDialogFrameLayout(c.w, c.h, c.keyboard, c.safe), c.expected) << c.name;
  EXPECT_EQ(appDialogFrameLayout(720, 600).compact, true);
  EXPECT_EQ(appDialogFrameLayout(721, 600).compact, false);
}

TEST(FeedbackLayout, AppDialogBody) {
  const auto narrow = appDialogBodyLayout(600, 500);
  EXPECT_TRUE(narrow.compact);
  EXPECT_EQ(narrow.cornerRadius, 0);
  EXPECT_EQ(narrow.actionMinHeight, 48);
  EXPECT_EQ(narrow.headerEndPadding, 24);
  const auto wide = appDialogBodyLayout(800, 500);
  EXPECT_FALSE(wide.compact);
  EXPECT_EQ(wide.cornerRadius, 8);
  EXPECT_EQ(wide.actionMinHeight, 42);

  struct Case {
    double height;
    double scale;
    bool pinned;
  };
  // Both conditions must hold: a height of at least 380 and a text scale of at most 2.
  const std::array<Case, 5> cases{
      {{300, 1, false}, {379, 1, false}, {380, 1, true}, {600, 2, true}, {600, 2.01, false}}};
  for (const auto& c : cases) {
    EXPECT_EQ(appDialogBodyLayout(800, c.height, c.scale).actionsPinned, c.pinned) << c.height << " " << c.scale;
  }
}

TEST(FeedbackLayout, ConfirmationDialog) {
  struct Case {
    const char* name;
    // A missing width and NaN must both come out wide. Every ordered comparison with NaN is false,
    // so writing the layout's width test the other way round could change that case.
    std::optional<double> window;
    double height;
    double cancel, confirm;
    bool compact;
    // The heights agree with 90 percent of the window when compact, 500 giving 450, and 86 percent
    // when wide, 500 giving 430, with 820 as the result of both at 1000.
    double width, maxHeight, radius;
    bool stacked;
    double buttonHeight;
  };
  // Side by side needs (cancel + 30) + (confirm + 30) + 10 <= width - 48.
  const std::array<Case, 8> cases{{
      {"550 wide, short labels: stacked", 550, 1000, 30, 20, true, 518, 820, 0, true, 42},
      {"560 wide, short labels", 560, 1000, 30, 20, true, 520, 820, 0, false, 42},
      {"1000 wide, long labels", 1000, 1000, 250, 200, false, 520, 820, 8, true, 40},
      {"labels exactly filling 472", 1000, 1000, 200, 202, false, 520, 820, 8, false, 40},
      {"400 wide", 400, 500, 30, 20, true, 368, 450, 0, true, 42},
      {"640 wide rounds the corners", 640, 500, 30, 20, true, 520, 450, 8, false, 42},
      {"width not known counts as wide", std::nullopt, 500, 30, 20, false, 520, 430, 8, false, 40},
      {"not a number counts as wide", std::numeric_limits<double>::quiet_NaN(), 500, 30, 20, false, 520, 430, 8, false,
       40},
  }};
  for (const auto& c : cases) {
    const auto layout = confirmationDialogLayout(c.window, c.height, c.cancel, c.confirm);
    EXPECT_EQ(layout.compact, c.compact) << c.name;
    EXPECT_EQ(layout.width, c.width) << c.name;
    EXPECT_EQ(layout.maxHeight, c.maxHeight) << c.name;
    EXPECT_EQ(layout.cornerRadius, c.radius) << c.name;
    EXPECT_EQ(layout.stacked, c.stacked) << c.name;
    EXPECT_EQ(layout.buttonMinHeight, c.buttonHeight) << c.name;
    EXPECT_EQ(layout.closeSize, 40) << c.name;
  }
  EXPECT_TRUE(confirmationDialogLayout(1000, 1000, 30, 20, 1.0).buttonsPinned);
  EXPECT_FALSE(confirmationDialogLayout(1000, 1000, 30, 20, 2.5).buttonsPinned);
  EXPECT_FALSE(confirmationDialogLayout(1000, 400, 30, 20, 1.0).buttonsPinned);  // 344 high
}

}  // namespace
}  // namespace tovik
