// Journeys through the application's real window over a temporary profile, on the server screens
// a user reaches from the connect page and the servers page: a provider's configuration viewed
// from its menu, latency tests pressed on a group's page and on a server's details page, the
// "Updates and sources" dialog handing over to what it opens, the provider appearance switch, a
// server deleted from its own details page, and the empty state of subscriptions without servers.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "pages/advanced/config_viewer/config_file_viewer_page.h"
#include "pages/connect/connect_page.h"
#include "pages/servers/browser/server_group_page.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/servers/details/server_resource_page.h"
#include "pages/servers/details/server_source_page.h"
#include "pages/servers/import/servers_import_page.h"
#include "pages/servers/sources/server_sources_view.h"
#include "pages/settings/backup/backup_page.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/toaster.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"
#include "support/stored_servers.h"

namespace tovik::test {
namespace {

QString base64(const std::string& text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); }

class ServerScreensJourney : public AppWindowFixture {
 protected:
  SqlExecutor& db() { return services().database(); }

  // A subscription stored as a refresh leaves it; its address answers nothing, so an update fails.
  std::int64_t storeSubscription(const QString& name, const QString& mode = QStringLiteral("appManaged")) {
    SubscriptionCompanion row = SubscriptionCompanion::insert(name, QStringLiteral("https://127.0.0.1:9/%1").arg(name),
                                                              QDateTime::currentDateTimeUtc());
    row.mode = mode;
    return runTask(SubscriptionDao(db()).insertRow(row));
  }
  std::int64_t storeServer(const QString& name, std::int64_t subscriptionId = 0) {
    const std::int64_t id = storeVlessServer(db(), name);
    if (subscriptionId != 0) {
      CoreConfigData row = *runTask(CoreConfigDao(db()).searchRow(id));
      row.subId = subscriptionId;
      runTask(CoreConfigDao(db()).updateRow(row));
    }
    return id;
  }

  template <typename Page>
  Page* shown() {
    for (Page* page : window().findChildren<Page*>()) {
      if (page->isVisible()) return page;
    }
    return nullptr;
  }
  template <typename Page>
  Page* waitForShown() {
    Page* page = nullptr;
    // A page that follows a resize of the window is built again; on a loaded machine that takes
    // a while.
    EXPECT_TRUE(waitUntil([&] { return (page = shown<Page>()) != nullptr; }, std::chrono::seconds(60)))
        << "at " << router().location().toStdString();
    settle();
    return page;
  }

  // The start-up's latency tests of the stored servers have ended, so that a test the journey
  // starts is its own.
  void waitForPings() {
    ASSERT_TRUE(waitUntil([&] { return !root().bus().state().pinging; }, std::chrono::seconds(60)));
    settle();
  }

  // Whether a latency test of the holder ran since `watch` was made.
  struct TestWatch {
    explicit TestWatch(ServersController& controller) {
      QObject::connect(&controller, &PageCubitBase::stateChanged, &context, [this, &controller] {
        if (!controller.state().serverTests.empty()) ran = true;
      });
    }
    QObject context;
    bool ran = false;
  };

  QList<DialogRoute*> dialogs() { return DialogRoute::stackOf(&window()); }
  // A control of the sources dialog by its key.
  template <typename Widget>
  Widget* inSources(const QString& key) {
    Widget* found = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      auto* view = shown<ServerSourcesView>();
      found = view ? view->findChild<Widget*>(key) : nullptr;
      return found && found->isVisible();
    })) << key.toStdString();
    return found;
  }
};

TEST_F(ServerScreensJourney, AProvidersConfigurationOpensWithItsNameAndTextFromTheServerMenu) {
  const std::int64_t sub = storeSubscription(QStringLiteral("Provider"), QStringLiteral("providerManaged"));
  const std::string configuration = R"({"outbounds": [{"protocol": "freedom", "tag": "direct"}], "log": {}})";
  CoreConfigCompanion row =
      CoreConfigCompanion::insert(QStringLiteral("Fast lane"), QStringLiteral("Remnawave"), QString(), 9000, sub);
  row.data = std::optional<QString>(base64(configuration));
  runTask(CoreConfigDao(db()).insertRow(row));

  go(QStringLiteral("/servers"));
  auto* page = waitForShown<ServersPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->controller().state().servers().size() == 1; }));
  // The provider's group lists its configuration with the row's menu.
  window().resize(580, 760);
  click(waitForNamed(QStringLiteral("Provider")));
  ASSERT_NE(waitForShown<ServerGroupPage>(), nullptr);
  click(waitForNamed<QToolButton>(QStringLiteral("More actions: Fast lane")));
  click(waitForNamed<QPushButton>(QStringLiteral("View JSON")));

  auto* viewer = waitForShown<ConfigFileViewerPage>();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !viewer->code()->toPlainText().isEmpty(); }));
  EXPECT_EQ(viewer->findChild<PageAppBar*>()->titleLabel()->text(), QStringLiteral("Fast lane"));
  EXPECT_TRUE(viewer->code()->toPlainText().contains(QStringLiteral("\"freedom\"")));
  // What an export would write is the stored text itself.
  EXPECT_EQ(viewer->holder().state().text, QString::fromStdString(configuration));
}

TEST_F(ServerScreensJourney, LatencyTestsRunFromAGroupsPageAndFromAServersDetailsPage) {
  const std::int64_t sub = storeSubscription(QStringLiteral("Northwind"));
  storeServer(QStringLiteral("Tokyo"), sub);
  storeServer(QStringLiteral("Osaka"), sub);
  // The default window is narrow: a group opens on a page of its own over the servers page.
  window().resize(580, 760);
  waitForPings();
  go(QStringLiteral("/servers"));
  auto* servers = waitForShown<ServersPage>();
  ASSERT_NE(servers, nullptr);
  ASSERT_TRUE(waitUntil([&] { return servers->controller().state().servers().size() == 2; }));
  click(waitForNamed(QStringLiteral("Northwind")));
  auto* group = waitForShown<ServerGroupPage>();
  ASSERT_NE(group, nullptr);
  {
    TestWatch watch(servers->controller());
    click(group->view()->testButton());
    EXPECT_TRUE(waitUntil([&] { return watch.ran; })) << "the group's test did not start";
  }
  waitForPings();

  // The connect page's subscription details, one of its servers, and "Test again" there.
  go(QStringLiteral("/connect"));
  auto* home = waitForShown<ConnectPage>();
  ASSERT_NE(home, nullptr);
  click(waitForNamed<QToolButton>(QStringLiteral("More actions: Northwind")));
  ASSERT_NE(waitForShown<ServerSourcePage>(), nullptr);
  click(waitForNamed(QStringLiteral("Tokyo")));
  auto* details = waitForShown<ServerResourcePage>();
  ASSERT_NE(details, nullptr);
  {
    TestWatch watch(home->servers());
    auto* again = details->findChild<QPushButton*>(QStringLiteral("server-resource-test"));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return again->isEnabled(); }));
    click(again);
    EXPECT_TRUE(waitUntil([&] { return watch.ran; })) << "\"Test again\" did not start a test";
  }
  waitForPings();
}

TEST_F(ServerScreensJourney, TheSourcesDialogClosesBeforeWhatItOpens) {
  const std::int64_t sub = storeSubscription(QStringLiteral("Northwind"));
  storeServer(QStringLiteral("Tokyo"), sub);
  window().resize(1100, 760);
  go(QStringLiteral("/servers"));
  auto* servers = waitForShown<ServersPage>();
  ASSERT_NE(servers, nullptr);
  ASSERT_TRUE(waitUntil([&] { return servers->controller().state().servers().size() == 1; }));

  // The subscription's details open on their own, not behind the dialog.
  click(waitForNamed<QAbstractButton>(QStringLiteral("Updates and sources")));
  ASSERT_NE(waitForShown<ServerSourcesView>(), nullptr);
  click(inSources<QToolButton>(QStringLiteral("source-more-%1").arg(sub)));
  ASSERT_NE(waitForShown<ServerSourcePage>(), nullptr);
  EXPECT_TRUE(waitUntil([&] { return dialogs().isEmpty(); })) << "the sources dialog stayed open";
  EXPECT_EQ(shown<ServerSourcesView>(), nullptr);

  // A failed update: the sources dialog closes, then the error dialog opens alone.
  go(QStringLiteral("/servers"));
  click(waitForNamed<QAbstractButton>(QStringLiteral("Updates and sources")));
  ASSERT_NE(waitForShown<ServerSourcesView>(), nullptr);
  click(inSources<QPushButton>(QStringLiteral("source-update-%1").arg(sub)));
  QLabel* failure = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        failure = window().findChild<QLabel*>(QStringLiteral("update-failure-text"));
        return failure && failure->isVisible();
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(shown<ServerSourcesView>(), nullptr);
  EXPECT_EQ(dialogs().size(), 1);
  click(waitForNamed<QPushButton>(QStringLiteral("Done")));
  EXPECT_TRUE(waitUntil([&] { return dialogs().isEmpty(); }));
}

TEST_F(ServerScreensJourney, TheProviderAppearanceSwitchStoresItsChoice) {
  const std::int64_t sub = storeSubscription(QStringLiteral("Northwind"));
  SubscriptionData row = *runTask(SubscriptionDao(db()).searchRow(sub));
  row.profileLogo = QStringLiteral("https://provider.example.com/logo.png");
  // The page offers the provider's appearance once it holds the picture, not only its address.
  QImage logo(8, 8, QImage::Format_ARGB32);
  logo.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  logo.save(&buffer, "PNG");
  row.profileLogoData = png;
  runTask(SubscriptionDao(db()).updateRow(row));
  storeServer(QStringLiteral("Tokyo"), sub);
  const auto stored = [&] { return runTask(SubscriptionDao(db()).searchRow(sub))->appearanceEnabled; };
  ASSERT_TRUE(stored());

  click(waitForNamed<QToolButton>(QStringLiteral("More actions: Northwind")));
  ASSERT_NE(waitForShown<ServerSourcePage>(), nullptr);
  auto* appearance = waitForNamed<AppSwitch>(QStringLiteral("Provider appearance"));
  ASSERT_NE(appearance, nullptr);
  EXPECT_TRUE(appearance->isEnabled());
  EXPECT_TRUE(appearance->isChecked());
  click(appearance);
  ASSERT_TRUE(waitUntil([&] { return !stored(); }));
  // The page draws the stored choice.
  EXPECT_TRUE(waitUntil([&] {
    auto* now = named<AppSwitch>(QStringLiteral("Provider appearance"));
    return now && !now->isChecked();
  }));
  click(waitForNamed<AppSwitch>(QStringLiteral("Provider appearance")));
  EXPECT_TRUE(waitUntil([&] { return stored(); }));
}

TEST_F(ServerScreensJourney, AServerDeletedFromItsDetailsPageLeavesThatPage) {
  const std::int64_t sub = storeSubscription(QStringLiteral("Northwind"));
  const std::int64_t tokyo = storeServer(QStringLiteral("Tokyo"), sub);
  storeServer(QStringLiteral("Osaka"), sub);
  click(waitForNamed<QToolButton>(QStringLiteral("More actions: Northwind")));
  ASSERT_NE(waitForShown<ServerSourcePage>(), nullptr);
  click(waitForNamed(QStringLiteral("Tokyo")));
  ASSERT_NE(waitForShown<ServerResourcePage>(), nullptr);

  // Declined: the page stays.
  click(waitForNamed(QStringLiteral("Delete")));
  click(waitForNamed<QPushButton>(QStringLiteral("Cancel")));
  settle();
  EXPECT_NE(shown<ServerResourcePage>(), nullptr);
  // Confirmed: the server goes, and with it its page; the subscription's page shows again.
  click(waitForNamed(QStringLiteral("Delete")));
  QPushButton* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QPushButton* button : window().findChildren<QPushButton*>()) {
      // The dialog's buttons draw their label beside an icon: the name is what they say.
      if (button->isVisible() && button->accessibleName() == QStringLiteral("Delete") && DialogRoute::of(button))
        confirm = button;
    }
    return confirm != nullptr;
  }));
  click(confirm);
  ASSERT_TRUE(waitUntil([&] { return !runTask(CoreConfigDao(db()).searchRow(tokyo)); }));
  EXPECT_TRUE(waitUntil([&] { return shown<ServerResourcePage>() == nullptr && shown<ServerSourcePage>(); }));
}

TEST_F(ServerScreensJourney, SubscriptionsWithoutServersOfferARestoreFromBackup) {
  storeSubscription(QStringLiteral("Northwind"));
  for (const int width : {580, 1100}) {
    SCOPED_TRACE(width);
    window().resize(width, 760);
    go(QStringLiteral("/servers"));
    ASSERT_NE(waitForShown<ServersPage>(), nullptr);
    auto* empty = waitForShown<PageEmptyState>();
    ASSERT_NE(empty, nullptr);
    QPushButton* restore = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      restore = empty->findChild<QPushButton*>(QStringLiteral("restore-backup"));
      return restore && restore->isVisible();
    }));
    click(restore);
    EXPECT_NE(waitForShown<BackupPage>(), nullptr);
  }
}

TEST_F(ServerScreensJourney, TheAddServersPageStaysWhileItsCommitRunsAndShowsItsResult) {
  go(QStringLiteral("/connect/servers-import"));
  auto* adding = waitForShown<ServersImportPage>();
  ASSERT_NE(adding, nullptr);
  click(waitForNamed<QPushButton>(QStringLiteral("Paste link")));
  auto* paste = waitForNamed<QPlainTextEdit>(QStringLiteral("Paste link"));
  ASSERT_NE(paste, nullptr);
  paste->setFocus();
  QTest::keyClicks(paste, QStringLiteral("trojan://secret@example.com:443#Paris"));
  settle();

  // The database is held by other work, so the commit waits for it.
  const std::shared_ptr<Completion> gate = Completion::create();
  launch(&window(), QStringLiteral("Hold the database"),
         [database = &services().database(), gate]() -> QCoro::Task<void> {
           auto hold = [gate](Transaction&) -> QCoro::Task<int> {
             co_await gate->wait();
             co_return 0;
           };
           co_await database->transaction(hold);
         });
  click(waitForNamed<QPushButton>(QStringLiteral("Import links")));
  ASSERT_TRUE(waitUntil([&] { return adding->holder().state().locked(); }));

  // Another branch chosen meanwhile: the page stays with its commit.
  router().go(QStringLiteral("/servers"));
  settle();
  EXPECT_EQ(router().location(), QStringLiteral("/connect/servers-import"));
  EXPECT_TRUE(adding->isVisible());

  gate->set();
  ASSERT_TRUE(waitUntil([&] { return runTask(CoreConfigDao(db()).allRowsBySubId(0)).size() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return Toaster::of(&window())->message() == QStringLiteral("Usable nodes: 1"); }))
      << Toaster::of(&window())->message().toStdString();
  EXPECT_TRUE(waitUntil([&] { return shown<ServersImportPage>() == nullptr; }));
}

}  // namespace
}  // namespace tovik::test
