// The home screen's journey through the real window over a temporary profile: a subscription's
// servers appear as one card on the connect page, a click on a row chooses it, the button
// connects with the stand-in core and the button shows the server and its clock, the button disconnects, and a
// collapsed group stays collapsed after the window is opened again.

#include <gtest/gtest.h>

#include <QTest>

#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/tools/json.h"
#include "pages/connect/connect_page.h"
#include "pages/connect/home_group_header.h"
#include "pages/connect/home_server_list.h"
#include "pages/servers/server_group.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik {
namespace {

class ConnectJourneyTest : public test::AppWindowFixture {
 protected:
  // A subscription with two servers, as an update stores them; the subscription's id.
  std::int64_t storeSubscription() {
    AppDatabase& db = services().database();
    SubscriptionCompanion sub = SubscriptionCompanion::insert(QStringLiteral("Provider One"),
                                                              QStringLiteral("https://127.0.0.1/s"),
                                                              QDateTime::currentDateTimeUtc());
    const std::int64_t id = test::runTask(SubscriptionDao(db).insertRow(sub));
    for (const char* tag : {"🇩🇪 Frankfurt", "🇯🇵 Tokyo"}) {
      CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromUtf8(tag), QStringLiteral("outbound"),
                                                            QStringLiteral("vless"), 100, id);
      const std::string outbound = encodeSingleOutbound(
          {{"protocol", "vless"},
           {"tag", tag},
           {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}});
      row.data = std::optional<QString>(QString::fromLatin1(QByteArray::fromStdString(outbound).toBase64()));
      ids.push_back(test::runTask(CoreConfigDao(db).insertRow(row)));
    }
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    test::runTask(ConnectionConfigDao(db).commit(QString::fromStdString(config.encode())));
    return id;
  }

  ConnectPage* page() { return window().findChild<ConnectPage*>(); }

  // The start-up's latency tests of the stored servers have ended, so that their results do not
  // change the rows under the checks.
  void waitForPings() {
    ASSERT_TRUE(test::waitUntil([&] { return !root().bus().state().pinging; }, std::chrono::seconds(60)));
    test::settle();
  }

  std::vector<std::int64_t> ids;
};

TEST_F(ConnectJourneyTest, ChooseConnectDisconnectAndAGroupStaysCollapsed) {
  ConnectPage* home = page();
  ASSERT_NE(home, nullptr);
  // No servers yet: the list offers to add some.
  EXPECT_TRUE(test::waitUntil([&] {
    for (QAbstractButton* button : window().findChildren<QAbstractButton*>()) {
      if (button->isVisible() && button->text() == QStringLiteral("Add connection")) return true;
    }
    return false;
  }));

  const std::int64_t sub = storeSubscription();
  const QString groupId = subscriptionGroupKey(sub);
  ASSERT_TRUE(test::waitUntil([&] { return home->homeList().header(groupId) && home->homeList().rowsShown(groupId) == 2; }));

  // A click on Tokyo chooses it; the button connects. (The double click's timing is tested on
  // the page with an injected clock: here a second click may land while the choice is applied.)
  ServerNodeRow* tokyo = home->homeList().row(ids[1]);
  ASSERT_NE(tokyo, nullptr);
  EXPECT_TRUE(tokyo->accessibleName().endsWith("Tokyo")) << tokyo->accessibleName().toStdString();
  QTest::mouseClick(tokyo, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return home->servers().chosen(tokyo->server()) && !home->servers().busy(); }));
  EXPECT_TRUE(home->button().accessibleName().contains("Tokyo")) << home->button().accessibleName().toStdString();
  QTest::mouseClick(&home->button(), Qt::LeftButton, {}, home->button().rect().center());
  ASSERT_TRUE(test::waitUntil([&] { return home->button().status().connected; }, std::chrono::seconds(60)))
      << home->button().status().statusLabel.toStdString();
  EXPECT_EQ(test::runTask(services().coordinator().configuration()).connection.selection, ServerSelection::server(ids[1]));
  EXPECT_TRUE(home->button().accessibleName().contains("Tokyo")) << home->button().accessibleName().toStdString();
  EXPECT_TRUE(home->button().clockText().has_value());
  EXPECT_TRUE(home->button().clockTicking());
  ASSERT_TRUE(test::waitUntil([&] { return home->homeList().row(ids[1])->facts().running; }));

  // The button disconnects.
  QTest::mouseClick(&home->button(), Qt::LeftButton, {}, home->button().rect().center());
  ASSERT_TRUE(test::waitUntil([&] {
    return services().coordinator().view().phase == ConnectionPhase::disconnected && !home->button().status().busy;
  }, std::chrono::seconds(60)));
  EXPECT_FALSE(home->button().clockTicking());

  // Collapse the group; the window comes back with it collapsed.
  QTest::mouseClick(home->homeList().header(groupId)->headerLine(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] {
    return test::runTask(services().preferences().readCollapsedServerGroups()).contains(groupId);
  }));
  waitForPings();
  reopenWindow();
  ConnectPage* again = page();
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return again->homeList().header(groupId) != nullptr; }));
  EXPECT_EQ(again->homeList().rowsShown(groupId), 0u);
  EXPECT_TRUE(again->homeList().header(groupId)->metaLine()->text().startsWith("2 servers"));
  waitForPings();
}

}  // namespace
}  // namespace tovik
