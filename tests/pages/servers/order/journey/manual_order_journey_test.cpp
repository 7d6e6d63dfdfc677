// The manual order page through the application's real window over a temporary profile: the
// servers holder opens it for a manual group with its real save and load, the user moves a
// server and saves; after another screen moved a server away, the save shows the notice and
// stores nothing until the user reloads.
//
// The servers page that opens the order page from its arrange button is built apart; until it
// lands, the journey hands the holder's page parameters to the window's router.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "core/db/core_config_dao.h"
#include "pages/servers/order/manual_order_params.h"
#include "pages/servers/servers_controller.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/app_window_fixture.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/stored_servers.h"

namespace tovik::test {
namespace {

class ManualOrderJourney : public AppWindowFixture {
 protected:
  std::int64_t addServer(const QString& name) { return storeVlessServer(services().database(), name); }

  std::int64_t sortOrder(std::int64_t id) {
    for (const CoreConfigData& row : runTask(CoreConfigDao(services().database()).allActiveServerRows())) {
      if (row.id == id) return row.manualSortOrder;
    }
    ADD_FAILURE() << "no server " << id;
    return -1;
  }

  // The order page's parameters for the group, as the servers holder makes them.
  ManualOrderParams orderOf(std::int64_t groupId, std::size_t members) {
    ServersController holder(services().database(), services().coordinator(), services().preferences(), nullptr,
                             recording_);
    runTask(holder.initialize());
    std::optional<ServerGroup> group;
    EXPECT_TRUE(waitUntil([&] {
      for (const ServerGroup& g : holder.groups(false)) {
        if (g.manualGroupId == groupId && g.rows.size() == members) group = g;
      }
      return group.has_value();
    }));
    if (group) runTask(holder.openServerOrder(*group));
    runTask(holder.close());
    EXPECT_FALSE(recording_.pushes.empty());
    const ManualOrderParams* params =
        recording_.pushes.empty() ? nullptr : recording_.pushes.back().second.get<ManualOrderParams>();
    return params ? *params : ManualOrderParams{};
  }

  template <typename T>
  T* byName(const QString& objectName) {
    T* found = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      found = window().findChild<T*>(objectName);
      return found && found->isVisible();
    })) << objectName.toStdString();
    return found;
  }

  RecordingPageUi recording_;
};

TEST_F(ManualOrderJourney, AMovedServerIsSavedAndAChangedGroupAsksForAReload) {
  const std::int64_t a = addServer(QStringLiteral("Frankfurt"));
  const std::int64_t b = addServer(QStringLiteral("Amsterdam"));
  const std::int64_t c = addServer(QStringLiteral("Tokyo"));
  ManualServerGroupService groups(services().database());
  const std::int64_t travel = runTask(groups.create(QStringLiteral("Travel")));
  runTask(groups.move({a, b, c}, travel));

  const QString location = QStringLiteral("/connect/manual-server-order");
  go(location, orderOf(travel, 3));
  EXPECT_NE(named<QWidget>(QStringLiteral("Arrange servers · Travel")), nullptr);
  click(byName<QToolButton>(QStringLiteral("move-down-") + QString::number(a)));
  click(byName<QPushButton>(QStringLiteral("manual-order-save")));
  ASSERT_TRUE(waitUntil([&] { return router().location() != location; }));
  EXPECT_LT(sortOrder(b), sortOrder(a));
  EXPECT_LT(sortOrder(a), sortOrder(c));

  // Another screen moves Tokyo out of the group while the page is open.
  go(location, orderOf(travel, 3));
  runTask(groups.move({c}, std::nullopt));
  const std::int64_t before = sortOrder(a);
  click(byName<QToolButton>(QStringLiteral("move-up-") + QString::number(a)));
  click(byName<QPushButton>(QStringLiteral("manual-order-save")));
  QLabel* notice = byName<QLabel>(QStringLiteral("manual-order-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "The list changed. Reload it before arranging again.");
  EXPECT_EQ(router().location(), location);
  EXPECT_EQ(sortOrder(a), before);

  click(waitForNamed<QPushButton>(QStringLiteral("Reload order")));
  // Tokyo is no longer shown (a row the list keeps for reuse is hidden).
  ASSERT_TRUE(waitUntil([&] {
    auto* gone = window().findChild<QToolButton*>(QStringLiteral("move-up-") + QString::number(c));
    return gone == nullptr || !gone->isVisible();
  }));
  click(byName<QToolButton>(QStringLiteral("move-up-") + QString::number(a)));
  click(byName<QPushButton>(QStringLiteral("manual-order-save")));
  ASSERT_TRUE(waitUntil([&] { return router().location() != location; }));
  EXPECT_LT(sortOrder(a), sortOrder(b));
}

}  // namespace
}  // namespace tovik::test
