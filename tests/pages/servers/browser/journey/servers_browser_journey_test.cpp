// A journey through the application's real window over a temporary profile: on the servers
// page the user makes a manual group, moves two servers into it through their menus, arranges
// them on the order page, sorts the lists by name and searches for one server; the sort order
// is still in use after a restart.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

#include "core/db/core_config_dao.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_browser.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/server_sort_controls.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/servers/rows/lazy_server_list.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"
#include "support/stored_servers.h"

namespace tovik::test {
namespace {

class ServersBrowserJourney : public AppWindowFixture {
 protected:
  std::int64_t storeServer(const QString& name) { return storeVlessServer(services().database(), name); }

  ServersPage* serversPage() {
    for (ServersPage* page : window().findChildren<ServersPage*>()) {
      if (page->isVisible()) return page;
    }
    return nullptr;
  }

  // The servers page, shown with every stored server grouped.
  ServersPage* openServers(std::size_t servers) {
    go(QStringLiteral("/servers"));
    ServersPage* page = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      page = serversPage();
      return page && page->controller().state().ready && page->controller().state().servers().size() == servers &&
             page->groups().current();
    }));
    settle();
    return page;
  }

  // The names of a group's rows in the page's current groups.
  QStringList rowsOf(ServersPage* page, const QString& groupName) {
    QStringList names;
    for (const ServerGroup& group : page->groups().filtered()) {
      if (group.name != groupName) continue;
      for (const CoreConfigData& row : group.visibleRows) names << row.name;
    }
    return names;
  }

  // Chooses a server's menu action and then the group to move it to.
  void moveToGroup(const QString& server, std::int64_t groupId) {
    click(waitForNamed<QToolButton>(QStringLiteral("More actions: ") + server));
    click(waitForNamed<QPushButton>(QStringLiteral("Move to group")));
    QWidget* target = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      target = window().findChild<QWidget*>(QStringLiteral("move-target-") + QString::number(groupId));
      return target && target->isVisible();
    }));
    click(target);
  }
};

TEST_F(ServersBrowserJourney, AGroupIsMadeFilledArrangedSortedAndSearched) {
  const std::int64_t charlie = storeServer(QStringLiteral("Charlie"));
  storeServer(QStringLiteral("Alpha"));
  const std::int64_t bravo = storeServer(QStringLiteral("Bravo"));
  // A wide window: the active group's card stands beside the list.
  window().resize(1100, 760);
  settle();
  ServersPage* page = openServers(3);
  ASSERT_NE(page, nullptr);

  // A new group, named in its dialog.
  click(waitForNamed<QToolButton>(QStringLiteral("New group")));
  type(waitForNamed<QLineEdit>(QStringLiteral("Group name")), QStringLiteral("Work"));
  click(waitForNamed<QPushButton>(QStringLiteral("Save")));
  ASSERT_TRUE(waitUntil([&] { return page->controller().state().catalog.manualGroups().size() == 1; }));
  const std::int64_t work = page->controller().state().catalog.manualGroups().front().id;

  // Back to the ungrouped servers, two of which go into the group through their menus.
  ASSERT_TRUE(waitUntil([&] { return page->groups().current(); }));
  click(waitForNamed(QStringLiteral("Ungrouped")));
  moveToGroup(QStringLiteral("Charlie"), work);
  moveToGroup(QStringLiteral("Bravo"), work);
  ASSERT_TRUE(waitUntil([&] { return page->groups().current() && rowsOf(page, "Work").size() == 2; }));
  EXPECT_EQ(rowsOf(page, "Work"), (QStringList{"Charlie", "Bravo"}));
  EXPECT_EQ(rowsOf(page, "Ungrouped"), (QStringList{"Alpha"}));

  // The group's own order: Bravo first.
  click(waitForNamed(QStringLiteral("Work")));
  ASSERT_TRUE(
      waitUntil([&] { return page->browser().groupView()->groupId() == QStringLiteral("manual:%1").arg(work); }));
  click(waitForNamed<QPushButton>(QStringLiteral("Arrange servers")));
  QToolButton* down = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    down = window().findChild<QToolButton*>(QStringLiteral("move-down-%1").arg(charlie));
    return down && down->isVisible();
  }));
  click(down);
  click(waitForNamed<QPushButton>(QStringLiteral("Save")));
  ASSERT_TRUE(waitUntil([&] {
    return serversPage() == page && rowsOf(page, "Work") == QStringList{"Bravo", "Charlie"};
  }));

  // Sorted by name from the sort menu: the lists follow at once, and the order is stored.
  auto* sort = waitForNamed<ServerSortButton>(QStringLiteral("Sort servers"));
  click(sort);
  QWidget* byName = nullptr;
  for (QAction* action : sort->sortMenu()->actions()) {
    if (action->objectName() == QStringLiteral("server-sort-name"))
      byName = static_cast<QWidgetAction*>(action)->defaultWidget();
  }
  ASSERT_NE(byName, nullptr);
  ASSERT_TRUE(waitUntil([&] { return byName->isVisible(); }));
  click(byName);
  ASSERT_TRUE(waitUntil([&] {
    return page->controller().state().catalog.sortOrder() == ServerSortOrder::name && page->groups().current() &&
           rowsOf(page, "Work") == QStringList{"Bravo", "Charlie"};
  }));
  EXPECT_EQ(runTask(services().preferences().readServerSort()), std::optional<QString>("name"));

  // A search for one server leaves its group with that server only.
  type(waitForNamed<QLineEdit>(QStringLiteral("Search subscriptions or servers")), QStringLiteral("brav"));
  ASSERT_TRUE(waitUntil([&] { return page->groups().current() && page->groups().filtered().size() == 1; }));
  EXPECT_EQ(rowsOf(page, "Work"), QStringList{"Bravo"});
  ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("Bravo")) != nullptr; }));
  EXPECT_EQ(page->browser().groupView()->list()->rowCount(), 1u);
  EXPECT_EQ(named(QStringLiteral("Alpha")), nullptr);
  (void)bravo;

  // After a restart the lists are still sorted by name.
  reopenWindow();
  ServersPage* again = openServers(3);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->controller().state().catalog.sortOrder(), ServerSortOrder::name);
  QStringList all;
  for (const CoreConfigData& row : again->controller().state().servers()) all << row.name;
  EXPECT_EQ(all, (QStringList{"Alpha", "Bravo", "Charlie"}));
}

}  // namespace
}  // namespace tovik::test
