// A user's road through the real window: the router goes to the Xray runtime page (until the
// advanced page hosts it, the test puts the runtime pane at the Xray route as the advanced tab
// will), switches the LAN proxy on, and opens the live error log of a running stand-in core
// executable, where the line the core writes when it stops arrives while the viewer is open.

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/xray/logs/log_file_viewer_page.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "pages/advanced/xray/xray_page_routes.h"
#include "pages/main/app_navigation.h"
#include "pages/main/go_route_app.h"
#include "pages/routes/app_route_list.h"
#include "pages/shared/controls/small_controls.h"
#include "service/advanced/local_api/local_api_service.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/settle.h"
#include "support/test_paths.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

class XrayJourney : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    storeServerForAllTraffic();
    coordinator = make();
    LocalApiService::Dependencies d;
    d.readSettings = [this] { return preferences.readLocalApi(); };
    d.saveSettings = [this](Json json) { return preferences.saveLocalApi(std::move(json)); };
    d.lanProxyPort = []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; };
    d.information = []() -> QCoro::Task<Json> { co_return Json::object(); };
    d.validate = [](Json) -> QCoro::Task<Json> { co_return Json::object(); };
    d.compile = d.validate;
    localApi = std::make_unique<LocalApiService>(std::move(d));
  }
  void TearDown() override {
    if (core.state() != QProcess::NotRunning) {
      core.kill();
      core.waitForFinished();
    }
    app.reset();
    settle();
    for (AppPageDestination d : touched) AppRouteList::instance().setBuilder(d, {});
    run(localApi->stop());
    localApi.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  void openWindow() {
    GoRouteApp::Options options;
    options.shell.serviceInit = []() -> QCoro::Task<void> { co_return; };
    options.bootstrap = []() -> QCoro::Task<LaunchDestination> { co_return LaunchDestination::connect; };
    options.showMainWindow = []() -> QCoro::Task<void> { co_return; };
    options.drawCaption = false;
    options.preferences = &preferences;
    app = std::make_unique<GoRouteApp>(options);
    app->resize(900, 840);
    app->show();
    settle();

    PageServices services;
    AppDatabase* database = &db();
    ConnectionCoordinator* coordinatorPtr = coordinator.get();
    PreferencesKey* prefs = &preferences;
    LocalApiService* api = localApi.get();
    AppEventBus* bus = &app->bus();
    services.database = [database]() -> AppDatabase& { return *database; };
    services.coordinator = [coordinatorPtr]() -> ConnectionCoordinator& { return *coordinatorPtr; };
    services.preferences = [prefs]() -> PreferencesKey& { return *prefs; };
    services.localApi = [api]() -> LocalApiService& { return *api; };
    services.bus = [bus]() -> AppEventBus& { return *bus; };
    AppRouteList& routes = AppRouteList::instance();
    registerXrayPageRoutes(routes, services);
    routes.setBuilder(AppPageDestination::xray, [services](const RouteState&) {
      return createXrayRuntimePane(services, xrayRuntimeActions(), nullptr);
    });
    touched = {AppPageDestination::xray,      AppPageDestination::xrayDiagnostics, AppPageDestination::xrayLogs,
               AppPageDestination::logFile,   AppPageDestination::serverDialing,   AppPageDestination::lanProxy,
               AppPageDestination::localApi,  AppPageDestination::autoUpdate,      AppPageDestination::ping};
  }

  template <typename W>
  W* find(const QString& name) const {
    QWidget* page = app->router().currentPage();
    return page ? page->findChild<W*>(name) : nullptr;
  }

  // The stand-in core, started as the engine starts it, writing its error log at `log`.
  void startCore(const QString& log) {
    const QString config = dir_.file("xray.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"log":{"loglevel":"info","error":"%1","access":"none"}})").arg(log).toUtf8());
    file.close();
    core.start(requiredTestPath("TOVIK_CORE_EXECUTABLE"),
               {"run", "-set-dns=false", "-dns", "127.0.0.1:53", "-interface", "lo", "-config", config, "-error-file",
                dir_.file("core.error.txt")});
    ASSERT_TRUE(core.waitForStarted());
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  PreferencesKey preferences{std::make_shared<PreferenceStore>(dir_.file("preferences.json"))};
  std::unique_ptr<LocalApiService> localApi;
  std::unique_ptr<GoRouteApp> app;
  std::vector<AppPageDestination> touched;
  QProcess core;
};

TEST_F(XrayJourney, SwitchTheLanProxyOnThenFollowTheLiveLogOfARunningCore) {
  openWindow();
  app->router().go(QStringLiteral("/advanced/") + pageDestinationSegment(AppPageDestination::xray));
  ASSERT_TRUE(waitUntil([&] { return find<QWidget>("lan-proxy-switch") != nullptr; }));

  // Switch the LAN proxy on, as a user clicks it.
  auto* toggle = find<AppSwitch>("lan-proxy-switch");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(toggle->accessibleName(), "LAN proxy sharing");
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    auto* shown = find<AppSwitch>("lan-proxy-switch");
    return shown && shown->isChecked();
  }));
  EXPECT_TRUE(run(coordinator->configuration()).policy.lanProxyEnabled());

  // The running core's error log, opened through the route table as the log rows open it.
  const QString log = dir_.file("error.log");
  startCore(log);
  ASSERT_TRUE(waitUntil([&] { return QFile(log).size() > 0; }));
  const QWidget* from = app->router().currentPage();
  auto opening = AppNavigation::pushScoped(from, AppPageDestination::logFile, LogFileViewerParams{"Error log", log});
  ASSERT_TRUE(waitUntil([&] { return find<QPlainTextEdit>("runtime-log-lines") != nullptr; }));
  auto* lines = find<QPlainTextEdit>("runtime-log-lines");
  ASSERT_TRUE(waitUntil([&] { return lines->toPlainText().contains("stand-in started"); }));
  EXPECT_FALSE(lines->toPlainText().contains("stand-in stopped"));

  // The core writes one more line as it stops; the viewer shows it while open.
  ::kill(pid_t(core.processId()), SIGTERM);
  ASSERT_TRUE(core.waitForFinished(10000));
  EXPECT_TRUE(waitUntil([&] { return lines->toPlainText().contains("stand-in stopped"); }));
  auto* follow = find<QPushButton>("log-follow");
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->text(), "Following");
}

}  // namespace
}  // namespace tovik::test
