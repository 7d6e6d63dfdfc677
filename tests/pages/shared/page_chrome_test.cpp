// The page chrome's layout rules and its widgets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/chrome/page_chrome_rules.h"

namespace tovik {
namespace {

// Checks the page chrome from two sides: plain functions are called with numbers around their
// limits, and widgets are built to show that they keep the same limits. In the action bar layout,
// the frame padding and the settings shortcut, 720 still belongs to the narrow case and 721 to the
// wide one. The tests share no state. Layout results are compared as whole structs, so one changed
// value fails its case.
TEST(PageChrome, TitleTooltipFromFortyOneCharacters) {
  EXPECT_FALSE(pageTitleNeedsTooltip(QString(40, 'a')));
  EXPECT_TRUE(pageTitleNeedsTooltip(QString(41, 'a')));
  PageAppBar shortTitle(QString(40, 'a'));
  EXPECT_TRUE(shortTitle.titleLabel()->toolTip().isEmpty());
  PageAppBar longTitle(QString(41, 'a'));
  EXPECT_EQ(longTitle.titleLabel()->toolTip(), QString(41, 'a'));
}

// A plain label would put a Latin name (a group's, a server's) on the left of a right-to-left
// window, away from the back button.
TEST(PageChrome, ALatinTitleStartsOnTheWindowsStartSide) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    PageAppBar bar(QStringLiteral("Work"));
    bar.setLayoutDirection(direction);
    // Qt mirrors a plain AlignLeft or AlignRight in a right-to-left widget. AlignAbsolute turns
    // that off, so it has to be present for the side to be literal.
    const Qt::Alignment horizontal = bar.titleLabel()->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
    EXPECT_EQ(horizontal, Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft))
        << "direction " << direction;
  }
}

TEST(PageChrome, ActionBarLayout) {
  struct Case {
    double width;
    TargetPlatform platform;
    PageActionBarLayout expected;
  };
  const Case cases[] = {
      {720, TargetPlatform::desktop, {true, 42, 14, 11}},
      {721, TargetPlatform::desktop, {false, 40, 28, 16}},
      {400, TargetPlatform::android, {true, 48, 14, 8}},
      {1000, TargetPlatform::iOS, {false, 44, 28, 14}},
  };
  for (const auto& c : cases) EXPECT_EQ(pageActionBarLayout(c.width, c.platform), c.expected) << c.width;
  // The two extra arguments replace the last two values, 28 and 16 in the 721 row, and leave the
  // first two alone.
  EXPECT_EQ(pageActionBarLayout(900, TargetPlatform::desktop, 20.0, 5.0), (PageActionBarLayout{false, 40, 20, 5}));
}

TEST(PageChrome, ResponsiveWidthAndEmptyStateViewport) {
  struct Case {
    double available;
    double max;
    double expected;
  };
  // The maximum applies only from 840 on: 840 is cut to 816, while 839 stays 839 although it
  // exceeds 816.
  for (const Case& c : {Case{839, 1120, 839}, Case{2000, 1120, 1120}, Case{840, 816, 816}, Case{839, 816, 839},
                        Case{1000, 1120, 1000}}) {
    EXPECT_EQ(responsiveContentWidth(c.available, c.max), c.expected) << c.available << " " << c.max;
  }
  // At width 700 the last value is the height less the second and fourth: 600 - 13 - 22 = 565. A
  // height of 20 would give -15 and becomes 0.
  EXPECT_EQ(emptyStateViewportLayout(700, 600), (EmptyStateViewportLayout{15, 13, 15, 22, 565}));
  EXPECT_EQ(emptyStateViewportLayout(700, 20), (EmptyStateViewportLayout{15, 13, 15, 22, 0}));
  EXPECT_EQ(emptyStateViewportLayout(700, std::nullopt), (EmptyStateViewportLayout{15, 13, 15, 22, 520}));
  EXPECT_EQ(emptyStateViewportLayout(1000, 600), (EmptyStateViewportLayout{28, 43, 28, 42, 520}));
  EXPECT_EQ(emptyStateFramePadding(721), 24);
  EXPECT_EQ(emptyStateFramePadding(720), 28);
}

TEST(PageChrome, SettingsShortcutRule) {
  struct Case {
    const char* location;
    double width;
    bool firstAndCurrent;
    bool shown;
  };
  // The location must match exactly, so "/servers/backup" is refused although it starts with
  // "/servers".
  const Case cases[] = {
      {"/servers", 700, true, true},         {"/servers", 721, true, false},  {"/advanced", 720, true, true},
      {"/connect", 700, true, false},        {"/settings", 700, true, false}, {"/servers", 700, false, false},
      {"/servers/backup", 700, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settingsShortcutShown(c.location, c.width, c.firstAndCurrent), c.shown) << c.location << c.width;
  }
}

TEST(PageChrome, ActionBarSwitchesAtTheCompactWidth) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new PageActionBar({new QPushButton("Cancel"), new QPushButton("Save")});
  layout->addWidget(bar);
  window.resize(720, 400);
  window.show();
  // The resize reaches the bar through events, so they must run before isCompact() is read. The
  // widths are the window's; layout margins leave the bar itself narrower.
  QCoreApplication::processEvents();
  EXPECT_TRUE(bar->isCompact());
  window.resize(721, 400);
  QCoreApplication::processEvents();
  EXPECT_FALSE(bar->isCompact());
}

TEST(PageChrome, EmptyStatesOfferRestoreOnlyWhenScrolling) {
  OpenNetworkEmptyState plain([] {}, false);
  // The button is absent, not hidden, so callers must check for null.
  EXPECT_EQ(plain.restoreButton(), nullptr);
  OpenNetworkEmptyState scrolling([] {}, true);
  EXPECT_NE(scrolling.restoreButton(), nullptr);
}

}  // namespace
}  // namespace tovik
