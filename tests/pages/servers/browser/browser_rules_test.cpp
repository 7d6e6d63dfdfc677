// The browser's pure rules: widths, bar actions, empty states, the active group and the
// controls' enabled states.

#include <gtest/gtest.h>

#include "pages/servers/browser/browser_layout.h"
#include "pages/servers/browser/server_browser_rules.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/server_sort_controls.h"
#include "pages/servers/browser/server_use_button.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik::test {
namespace {

// n manual servers, as a group holds them: a view over a catalogue snapshot's rows.
ServerList rowsOf(int n) {
  std::vector<CoreConfigData> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows[static_cast<std::size_t>(i)].id = i + 1;
    rows[static_cast<std::size_t>(i)].type = QStringLiteral("outbound");
  }
  ServerList list = ServerCatalog(std::move(rows)).servers();
  EXPECT_EQ(list.size(), static_cast<std::size_t>(n));
  return list;
}

TEST(BrowserRulesTest, WidthsChooseTheLayout) {
  const struct {
    int width;
    BrowserLayout layout;
  } cases[] = {
      {0, BrowserLayout::narrow},  {480, BrowserLayout::narrow}, {720, BrowserLayout::narrow},
      {721, BrowserLayout::split}, {900, BrowserLayout::split},  {901, BrowserLayout::wide},
      {1200, BrowserLayout::wide},
  };
  for (const auto& c : cases) EXPECT_EQ(browserLayoutFor(c.width), c.layout) << c.width;
}

TEST(BrowserRulesTest, TheServersBarFollowsWidthAndContent) {
  using A = ServersBarActions;
  const struct {
    int width;
    bool empty;
    A actions;
  } cases[] = {
      // narrow: the icon forms, with or without servers
      {720, false, A{.sourcesIcon = true, .newGroup = true, .addIcon = true}},
      {720, true, A{.sourcesIcon = true, .newGroup = true, .addIcon = true}},
      // wider: "New group", the outlined "Updates and sources" and the filled "Add server"
      {721, false, A{.newGroup = true, .sourcesButton = true, .addButton = true}},
      // wide and empty: only "New group" (the empty state offers the rest)
      {721, true, A{.newGroup = true}},
      {1200, true, A{.newGroup = true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serversBarActions(c.width, c.empty), c.actions) << c.width << " empty " << c.empty;
  }
  EXPECT_EQ(manualGroupsSideMargin(720), 16);
  EXPECT_EQ(manualGroupsSideMargin(721), 28);
}

TEST(BrowserRulesTest, EmptyStatesDependOnWhatIsStored) {
  EXPECT_EQ(browserEmptyState(false, false, false), BrowserEmptyState::openNetwork);
  EXPECT_EQ(browserEmptyState(false, false, true), BrowserEmptyState::noCache);
  // A manual group alone shows the normal layout (the group says how to fill it).
  EXPECT_EQ(browserEmptyState(false, true, false), BrowserEmptyState::none);
  EXPECT_EQ(browserEmptyState(true, false, true), BrowserEmptyState::none);
}

TEST(BrowserRulesTest, TheActiveGroupIsTheOpenedOneThenTheSelectionsThenTheFirst) {
  std::vector<ServerGroup> groups(3);
  groups[0].id = "manual:ungrouped";
  groups[1].id = "manual:4";
  groups[2].id = "subscription:2";
  const std::optional<QString> none;
  const struct {
    std::optional<QString> active;
    std::optional<QString> current;
    std::optional<std::size_t> index;
  } cases[] = {
      {QString("manual:4"), QString("subscription:2"), 1},
      {QString("manual:9"), QString("subscription:2"), 2},  // the opened group has gone
      {none, QString("subscription:2"), 2},
      {none, none, 0},
      {QString("manual:9"), QString("subscription:8"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(activeGroupIndex(groups, c.active, c.current), c.index);
  EXPECT_EQ(activeGroupIndex({}, QString("manual:4"), none), std::nullopt);
}

TEST(BrowserRulesTest, GroupControls) {
  // The arrange-groups button: two groups and no search text (spaces are no text).
  EXPECT_FALSE(manualGroupOrderEnabled(1, ""));
  EXPECT_TRUE(manualGroupOrderEnabled(2, "   "));
  EXPECT_FALSE(manualGroupOrderEnabled(2, "a"));

  // Arranging servers: manual groups (ungrouped included) with two rows or more.
  ServerGroup group;
  group.id = "manual:ungrouped";
  group.rows = rowsOf(2);
  EXPECT_TRUE(groupArrangeShown(group));
  group.rows = rowsOf(1);
  EXPECT_FALSE(groupArrangeShown(group));
  group.id = "subscription:3";
  group.rows = rowsOf(5);
  EXPECT_FALSE(groupArrangeShown(group));

  EXPECT_EQ(groupTestState(false, false), GroupTestState::test);
  EXPECT_EQ(groupTestState(true, false), GroupTestState::cancel);
  EXPECT_EQ(groupTestState(true, true), GroupTestState::wait);

  EXPECT_EQ(serverUseButtonHeight(true, true), 42);
  EXPECT_EQ(serverUseButtonHeight(false, true), 32);
  EXPECT_EQ(serverUseButtonHeight(false, false), 36);
}

}  // namespace
}  // namespace tovik::test
