// Every Xray page drawn in every look over real services: the runtime hub and diagnostics of a
// connected server, the log settings with recording on, the log viewer on a real file, the local
// API, speed test, automatic updates, server dialing and LAN proxy pages.

#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "local_api_over_preferences.h"
#include "pages/advanced/xray/auto_update/auto_update_page.h"
#include "pages/advanced/xray/diagnostics/xray_diagnostics_page.h"
#include "pages/advanced/xray/dialing/dialing_pages.h"
#include "pages/advanced/xray/local_api/local_api_page.h"
#include "pages/advanced/xray/logs/log_file_viewer_page.h"
#include "pages/advanced/xray/logs/xray_log_settings_page.h"
#include "pages/advanced/xray/ping/ping_page.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Builds each page in a window over real services, waits until it reaches the state to be drawn,
// and lets shootScreen take the pictures and name the blank ones. A test first prepares what the
// pages read, such as a connection or a log file, then calls shoot() with a picture name, a
// function that makes the page and a condition. The pages borrow the fixture's services, so what
// one shot stores is there for the next in the same test. Some conditions also act on the page to
// bring it to the wanted state.
class XrayPagesScreenshots : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    storeServerForAllTraffic();
    coordinator = make();
    editor = std::make_unique<PolicyEditorService>(db(), *coordinator);
    localApi = localApiOver(preferences);
  }
  void TearDown() override {
    // The service is stopped before it is destroyed, and the editor goes before the coordinator it
    // refers to. The base fixture, which provides the database, is torn down last.
    run(localApi->stop());
    localApi.reset();
    editor.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }
  // The pointers are borrowed from the fixture, so a page built from them must be gone before
  // TearDown().
  XrayRuntimeController::Services runtimeServices() {
    XrayRuntimeController::Services s;
    s.coordinator = coordinator.get();
    s.database = &db();
    s.preferences = &preferences;
    s.policyEditor = editor.get();
    // A fixed answer keeps the picture independent of the core in use.
    s.readVersion = []() -> QCoro::Task<std::string> { co_return std::string("25.1.1"); };
    return s;
  }
  PolicyEditorContext policyContext() {
    PolicyEditorContext c;
    c.service = editor.get();
    c.coordinator = coordinator.get();
    return c;
  }
  void connectNow() {
    ConnectionApplyOptions options;
    options.connect = true;
    // Applies the current configuration unchanged; the connect option is what makes apply start
    // the connection as well.
    run(coordinator->apply(run(coordinator->configuration()), options));
  }
  // Puts the page into the window and waits until `ready` holds.
  template <typename Page>
  void shoot(const QString& name, const std::function<Page*()>& make, const std::function<bool(Page&)>& ready) {
    // `make` has to return a new widget at each call: the layout gives the page to this window,
    // which deletes it with itself.
    const QStringList blank = shootScreen(name, [&](QWidget& window) {
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      Page* page = make();
      layout->addWidget(page);
      window.show();
      // `ready` is polled, so it may run many times on one page. The settle() after it lets
      // pending updates reach the screen before the picture is taken.
      ASSERT_TRUE(waitUntil([&] { return ready(*page); }));
      settle();
    });
    EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<PolicyEditorService> editor;
  // `dir_` comes from the base class and so exists already; `bus` is built on `preferences` and
  // has to follow it.
  PreferencesKey preferences{std::make_shared<PreferenceStore>(dir_.file("preferences.json"))};
  AppEventBus bus{preferences};
  std::unique_ptr<LocalApiService> localApi;
};

TEST_F(XrayPagesScreenshots, TheRuntimeHubDiagnosticsAndLogSettings) {
  connectNow();
  shoot<XrayRuntimePage>(
      "xray_runtime", [&] { return new XrayRuntimePage(runtimeServices(), XrayRuntimeActions{}, &bus); },
      [](XrayRuntimePage& page) { return !page.holder().state().loading && page.holder().state().connected(); });
  shoot<XrayDiagnosticsPage>(
      "xray_diagnostics", [&] { return new XrayDiagnosticsPage(runtimeServices(), {}); },
      [](XrayDiagnosticsPage& page) { return !page.holder().state().loading; });
  shoot<XrayLogSettingsPage>(
      "xray_log_settings",
      [&] {
        auto* page = new XrayLogSettingsPage(runtimeServices(), {});
        return page;
      },
      [](XrayLogSettingsPage& page) {
        if (page.holder().state().loading) return false;
        // Turns recording on after the load has ended; the check keeps later polls from setting it
        // again. The settle() in shoot() gives the change time to show.
        if (!page.holder().state().logsEnabled()) page.holder().setLog("enabled", true);
        return true;
      });
}

TEST_F(XrayPagesScreenshots, TheLogViewerOnARealFile) {
  const QString path = dir_.file("error.log");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (int i = 0; i < 80; ++i)
    file.write("2026/12/15 10:00:" + QByteArray::number(10 + i % 50) + " [Info] stand-in line " +
               QByteArray::number(i) + "\n");
  file.close();
  shoot<LogFileViewerPage>(
      "xray_log_viewer",
      [&] {
        return new LogFileViewerPage(*coordinator, {"Error log", path});
      },
      [](LogFileViewerPage& page) { return page.holder().state().fileExists; });
  // Nothing writes this path, so waiting for fileExists would time out; the condition is that no
  // read is under way.
  shoot<LogFileViewerPage>(
      "xray_log_viewer_missing",
      [&] {
        return new LogFileViewerPage(*coordinator, {"Access log", path + ".none"});
      },
      [](LogFileViewerPage& page) { return !page.holder().isReading(); });
}

TEST_F(XrayPagesScreenshots, TheSettingsPages) {
  shoot<LocalApiPage>(
      "xray_local_api", [&] { return new LocalApiPage(*localApi); },
      [](LocalApiPage& page) { return !page.holder().state().loading; });
  shoot<PingPage>(
      "xray_speed_test", [&] { return new PingPage(preferences, bus); },
      [](PingPage& page) { return page.holder().state().loaded; });
  shoot<PingPage>(
      "xray_speed_test_custom", [&] { return new PingPage(preferences, bus); },
      [](PingPage& page) {
        if (!page.holder().state().loaded) return false;
        // The first poll after the load picks the custom preset and starts a save with the address
        // still empty. The save is refused, which raises invalidUrl for this or a later poll. The
        // check on the preset stops a second save, and since a refused save stores nothing, a page
        // made later starts from the same point.
        if (page.holder().state().pingState.url != PingUrl::custom) {
          page.holder().updateUrl("custom");
          launch(&page, QStringLiteral("save"), page.holder().save());
        }
        return page.holder().state().invalidUrl;
      });
  shoot<AutoUpdatePage>(
      "xray_auto_update", [&] { return new AutoUpdatePage(preferences); },
      [](AutoUpdatePage& page) { return page.holder().state().loaded; });
  // Both halves are needed, here and for the LAN proxy page: before the draft arrives there are no
  // values to draw, and while busy the page is still at work.
  shoot<ServerDialingPage>(
      "xray_server_dialing", [&] { return new ServerDialingPage(policyContext()); },
      [](ServerDialingPage& page) { return page.holder().state().draft && !page.holder().state().busy; });
  shoot<LanProxyPage>(
      "xray_lan_proxy", [&] { return new LanProxyPage(policyContext()); },
      [](LanProxyPage& page) { return page.holder().state().draft && !page.holder().state().busy; });
}

}  // namespace
}  // namespace tovik::test
