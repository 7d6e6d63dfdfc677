// The home screen's journey through the real window over a temporary profile: a subscription
// added through the subscription service (served by the HTTPS test server, with usage and an
// announcement in its headers) appears as one card on the connect page; a double click on a row
// chooses and connects it with the stand-in core and the button shows the server and its clock;
// the button disconnects; the subscription's "More actions" opens its details page and a server
// of it, whose favourite action is stored; a collapsed group stays collapsed after the window is
// opened again.

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QTest>
#include <QUrlQuery>

#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/network/https_test_server.h"
#include "pages/connect/connect_page.h"
#include "pages/connect/home_group_header.h"
#include "pages/connect/home_server_list.h"
#include "pages/servers/details/server_resource_page.h"
#include "pages/servers/details/server_source_page.h"
#include "pages/servers/server_group.h"
#include "pages/servers/usage/subscription_usage_meter.h"
#include "pages/shared/kit_text.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik {
namespace {

class ConnectJourneyTest : public test::HttpsServerSuite<test::AppWindowFixture> {
 public:
  static void SetUpTestSuite() {
    HttpsServerSuite::SetUpTestSuite();
    // The application's download client trusts the test server as it trusts a public one.
    if (server_ && !server_->certificates().isEmpty()) {
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.addCaCertificates(server_->certificates());
      QSslConfiguration::setDefaultConfiguration(configuration);
    }
  }

 protected:
  // The address of a subscription with two servers, 3 GiB of 10 GiB used, 20 days left and an
  // announcement.
  QString subscriptionAddress() {
    QFile out(dir_.file(QStringLiteral("subscription.txt")));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const char* name : {"Frankfurt", "Tokyo"}) {
      out.write(QStringLiteral("trojan://secret-%1@127.0.0.1:443#%1\n").arg(QString::fromLatin1(name)).toUtf8());
    }
    out.close();
    const qint64 expire = QDateTime::currentSecsSinceEpoch() + 20 * 86400;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("file"), dir_.file(QStringLiteral("subscription.txt")));
    query.addQueryItem(QStringLiteral("h"),
                       QStringLiteral("subscription-userinfo: upload=1073741824; download=2147483648; "
                                      "total=10737418240; expire=%1")
                           .arg(expire));
    query.addQueryItem(QStringLiteral("h"), QStringLiteral("announce: Maintenance on Sunday"));
    return server_->url(QStringLiteral("/respond?") + query.toString(QUrl::FullyEncoded));
  }

  std::vector<CoreConfigData> rows(std::int64_t subscriptionId) {
    return test::runTask(CoreConfigDao(services().database()).allRowsBySubId(subscriptionId));
  }

  ConnectPage* page() { return window().findChild<ConnectPage*>(); }

  template <typename Page>
  Page* shown() {
    for (Page* candidate : window().findChildren<Page*>()) {
      if (candidate->isVisible()) return candidate;
    }
    return nullptr;
  }

  // The start-up's latency tests of the stored servers have ended, so that their results do not
  // change the rows under the checks.
  void waitForPings() {
    ASSERT_TRUE(test::waitUntil([&] { return !root().bus().state().pinging; }, std::chrono::seconds(60)));
    test::settle();
  }
};

TEST_F(ConnectJourneyTest, AddedSubscriptionConnectsOnADoubleClickOpensItsDetailsAndStaysCollapsed) {
  ConnectPage* home = page();
  ASSERT_NE(home, nullptr);
  // No servers yet: the list offers to add some.
  EXPECT_TRUE(test::waitUntil([&] {
    for (QAbstractButton* button : window().findChildren<QAbstractButton*>()) {
      if (button->isVisible() && button->text() == QStringLiteral("Add connection")) return true;
    }
    return false;
  }));

  SubscriptionInput input;
  input.name = QStringLiteral("Provider One");
  input.url = subscriptionAddress();
  const SubscriptionInsertResult added = test::runTask(services().subscriptions().insertSubscription(input));
  ASSERT_EQ(added.result, SubscriptionUpdateResult::success);
  ASSERT_EQ(added.count, 2);
  const std::vector<CoreConfigData> stored = rows(added.subscriptionId);
  ASSERT_EQ(stored.size(), 2u);
  const std::int64_t tokyoId = stored[0].name.contains("Tokyo") ? stored[0].id : stored[1].id;
  // Everything through the VPN: no routing data is needed for the connection.
  ConnectionConfiguration config;
  config.connection.trafficMode = TrafficMode::allVpn;
  test::runTask(ConnectionConfigDao(services().database()).commit(QString::fromStdString(config.encode())));

  // The subscription's card: its two rows, its usage and its announcement.
  const QString groupId = subscriptionGroupKey(added.subscriptionId);
  ASSERT_TRUE(
      test::waitUntil([&] { return home->homeList().header(groupId) && home->homeList().rowsShown(groupId) == 2; }));
  HomeGroupHeader* header = home->homeList().header(groupId);
  EXPECT_TRUE(header->usage()->isVisible());
  EXPECT_TRUE(header->announcement()->isVisible());
  ASSERT_NE(named<QPushButton>(QStringLiteral("More")), nullptr);
  waitForPings();

  // A double click on Tokyo chooses it and connects.
  ServerNodeRow* tokyo = home->homeList().row(tokyoId);
  ASSERT_NE(tokyo, nullptr);
  EXPECT_TRUE(tokyo->accessibleName().endsWith("Tokyo")) << tokyo->accessibleName().toStdString();
  // On the name line: after the start-up's failed latency test the row's lower half is the
  // failure panel, which keeps its clicks.
  // A double click as the platform delivers it: press, release, double-click press, release.
  const QPoint nameLine(tokyo->width() / 2, 16);
  QTest::mousePress(tokyo, Qt::LeftButton, {}, nameLine);
  QTest::mouseRelease(tokyo, Qt::LeftButton, {}, nameLine);
  QTest::mouseDClick(tokyo, Qt::LeftButton, {}, nameLine);
  QTest::mouseRelease(tokyo, Qt::LeftButton, {}, nameLine);
  ASSERT_TRUE(test::waitUntil([&] { return home->button().status().connected; }, std::chrono::seconds(60)))
      << home->button().status().statusLabel.toStdString();
  EXPECT_EQ(test::runTask(services().coordinator().configuration()).connection.selection,
            ServerSelection::server(tokyoId));
  EXPECT_TRUE(home->button().accessibleName().contains("Tokyo")) << home->button().accessibleName().toStdString();
  EXPECT_TRUE(home->button().clockText().has_value());
  EXPECT_TRUE(home->button().clockTicking());
  ASSERT_TRUE(test::waitUntil([&] { return home->homeList().row(tokyoId)->facts().running; }));
  EXPECT_TRUE(home->homeList().highlighted(groupId));

  // The button disconnects.
  QTest::mouseClick(&home->button(), Qt::LeftButton, {}, home->button().rect().center());
  ASSERT_TRUE(test::waitUntil(
      [&] {
        return services().coordinator().view().phase == ConnectionPhase::disconnected && !home->button().status().busy;
      },
      std::chrono::seconds(60)));
  EXPECT_FALSE(home->button().clockTicking());

  // "More actions" opens the subscription's details page, its server's page, and the server's
  // favourite action is stored.
  click(waitForNamed<QToolButton>(QStringLiteral("More actions: Provider One")));
  ASSERT_TRUE(test::waitUntil([&] { return shown<ServerSourcePage>() != nullptr; }));
  click(waitForNamed(QStringLiteral("Tokyo")));
  ASSERT_TRUE(test::waitUntil([&] { return shown<ServerResourcePage>() != nullptr; }));
  click(waitForNamed(QStringLiteral("Add favorite")));
  ASSERT_TRUE(test::waitUntil([&] {
    for (const CoreConfigData& row : rows(added.subscriptionId)) {
      if (row.id == tokyoId) return row.favorite;
    }
    return false;
  }));
  ASSERT_NE(waitForNamed(QStringLiteral("Remove favorite")), nullptr);
  router().go(QStringLiteral("/connect"));
  ASSERT_TRUE(test::waitUntil([&] { return home->isVisible(); }));

  // Collapse the group; the window comes back with it collapsed.
  QTest::mouseClick(home->homeList().header(groupId)->headerLine(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil(
      [&] { return test::runTask(services().preferences().readCollapsedServerGroups()).contains(groupId); }));
  waitForPings();
  reopenWindow();
  ConnectPage* again = page();
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return again->homeList().header(groupId) != nullptr; }));
  EXPECT_EQ(again->homeList().rowsShown(groupId), 0u);
  EXPECT_TRUE(kitText(again->homeList().header(groupId)->metaLine()).startsWith("2 servers"));
  waitForPings();
}

}  // namespace
}  // namespace tovik
