// The tray service over a recording platform: coalesced publications, deferral while the menu
// is open, the icon, and the chosen items.
#include "service/shared/menu/tray/tray_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/async/completion.h"
#include "core/db/app_database.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/interfaces/secret_protector.h"
#include "l10n/lookup_app_localizations.h"
#include "service/manager/service_manager.h"
#include "service/manager/services_ready_decision.h"
#include "service/shared/menu/tray/tray_menu_data_watch.h"
#include "support/clear_secret_protector.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Shared by the test and the platform. The service owns the platform it makes, so the test keeps
// its own hold on this record and can read it whatever the service does with the platform.
struct PlatformLog {
  int menus = 0;
  std::vector<QString> icons;
  std::vector<TrayMenuEntry> lastMenu;
  // Kept from init, so a test can act as the desktop: calling open stands for a click on the icon,
  // and openState reports the menu opening or closing. Both stay empty when init fails.
  std::function<void()> open;
  std::function<void(bool)> openState;
  // Null until the menu is first opened. Setting it lets the waiting openMenu return.
  std::shared_ptr<Completion> openMenu;
  bool failInit = false;
  bool disposed = false;
};

class RecordingPlatform final : public NativeTrayPlatform {
 public:
  explicit RecordingPlatform(std::shared_ptr<PlatformLog> log) : log_(std::move(log)) {}
  void init(std::function<void()> open, std::function<void(bool)> openState) override {
    // Throws before the callbacks are stored, as a desktop without a tray would. A test has to set
    // failInit before it calls init.
    if (log_->failInit) throw StateError("Unable to create the tray icon");
    log_->open = std::move(open);
    log_->openState = std::move(openState);
  }
  void setIcon(const QString& path) override { log_->icons.push_back(path); }
  // The select callback is dropped, so tests choose an item by calling onMenuAction directly.
  void setMenu(const std::vector<TrayMenuEntry>& entries, Select) override {
    ++log_->menus;
    log_->lastMenu = entries;
  }
  // Reports the menu as open and then stays suspended, like a menu the user has not closed yet.
  // Closing is not reported from here: the test calls openState(false) and then sets the
  // completion.
  QCoro::Task<void> openMenu() override {
    log_->openMenu = Completion::create();
    if (log_->openState) log_->openState(true);
    // The local copy keeps this completion alive during the wait, even if another opening replaces
    // the one in the log.
    const auto wait = log_->openMenu;
    co_await wait->wait();
  }
  void dispose() override { log_->disposed = true; }

 private:
  std::shared_ptr<PlatformLog> log_;
};

// Several rounds are run because handling one event may queue the next. It does not wait for time
// to pass, so it suits only work that is already queued.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class TrayServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<test::ClearSecretProtector>());
    database_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
  }
  void TearDown() override { setSecretProtector(nullptr); }

  // Each hook writes its name to calls_ before it can throw, so a failed call is recorded too. The
  // hooks capture the fixture and read its fields when called, which lets a test change view_ or
  // set an error after the service is built.
  TrayService::Dependencies dependencies() {
    TrayService::Dependencies deps;
    deps.makePlatform = [log = log_] { return std::make_unique<RecordingPlatform>(log); };
    deps.database = database_.get();
    // No watch is given, so nothing from the database reaches the menu and a test sets the data
    // itself with setMenuData.
    deps.watchMenuData = [] { return std::unique_ptr<TrayMenuDataWatch>(); };
    deps.localizations = [] { return lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}); };
    deps.view = [this] { return view_; };
    deps.connect = [this]() -> QCoro::Task<void> {
      calls_.push_back("connect");
      if (connectError_) std::rethrow_exception(connectError_);
      co_return;
    };
    deps.disconnect = [this]() -> QCoro::Task<void> {
      calls_.push_back("disconnect");
      if (disconnectError_) std::rethrow_exception(disconnectError_);
      co_return;
    };
    deps.reconnect = [this]() -> QCoro::Task<void> {
      calls_.push_back("reconnect");
      co_return;
    };
    deps.canChooseTrafficMode = []() -> QCoro::Task<bool> { co_return true; };
    deps.notify = [this](QString text) -> QCoro::Task<void> {
      notices_.push_back(text);
      co_return;
    };
    deps.showWindow = [this]() -> QCoro::Task<void> {
      calls_.push_back("showWindow");
      co_return;
    };
    deps.showAndFocus = [this]() -> QCoro::Task<void> {
      calls_.push_back("showAndFocus");
      co_return;
    };
    deps.requestExit = [this] { calls_.push_back("exit"); };
    deps.updateDefaultGeoData = [this]() -> QCoro::Task<void> {
      calls_.push_back("updateDefaults");
      co_return;
    };
    return deps;
  }

  // Declared before the database so that it is destroyed after it: the database file is closed
  // before its directory goes.
  test::TempDir dir_;
  std::unique_ptr<AppDatabase> database_;
  std::shared_ptr<PlatformLog> log_ = std::make_shared<PlatformLog>();
  ConnectionView view_;
  std::vector<std::string> calls_;
  std::vector<QString> notices_;
  std::exception_ptr connectError_;
  std::exception_ptr disconnectError_;
};

TEST_F(TrayServiceTest, TenRequestsDuringAPublicationGiveOneMore) {
  TrayService tray(dependencies());
  tray.init();
  settle();
  const int before = log_->menus;
  // The task starts running when it is called, so the first publication has already reached the
  // platform on the next line, although the task is not finished yet.
  auto refresh = tray.refreshTrayManager();
  EXPECT_EQ(log_->menus, before + 1);
  for (int i = 0; i < 10; ++i) tray.setMenuData(TrayMenuData{});
  runTask(std::move(refresh));
  settle();
  // The ten requests arrive while that publication is still under way and merge into one that
  // follows it, which gives two more menus and not eleven.
  EXPECT_EQ(log_->menus, before + 2);
}

TEST_F(TrayServiceTest, ARefreshWhileTheMenuIsOpenRunsAfterItCloses) {
  TrayService tray(dependencies());
  tray.init();
  settle();
  log_->open();  // the icon was clicked
  settle();
  ASSERT_TRUE(tray.menuOpen());
  const int before = log_->menus;
  runTask(tray.refreshTrayManager());  // completes at once: the request waits
  settle();
  EXPECT_EQ(log_->menus, before);
  // Both steps are needed: the first reports the closing, and the second ends the service's wait
  // in openMenu. Only then is the held refresh published, once.
  log_->openState(false);
  log_->openMenu->set();
  settle();
  EXPECT_FALSE(tray.menuOpen());
  EXPECT_EQ(log_->menus, before + 1);
}

// The icon depends only on whether the connection is active, while the menu is also rebuilt when
// the phase changes. Connecting changes both, preparing changes the menu alone, and new traffic
// rates change neither.
TEST_F(TrayServiceTest, ATrafficSampleDoesNotRebuildTheMenuAndTheIconFollowsTheRunningState) {
  TrayService tray(dependencies());
  tray.init();
  settle();
  EXPECT_EQ(log_->icons, std::vector<QString>{TrayService::kNotRunningIcon});
  const int before = log_->menus;

  view_.phase = ConnectionPhase::connecting;
  tray.connectionChanged();
  settle();
  EXPECT_EQ(log_->menus, before + 1);
  view_.phase = ConnectionPhase::preparing;  // still active: the icon stays
  tray.connectionChanged();
  settle();
  EXPECT_EQ(log_->menus, before + 2);
  EXPECT_EQ(log_->icons, (std::vector<QString>{TrayService::kNotRunningIcon, TrayService::kRunningIcon}));

  view_.uplinkRate = 512;  // a traffic sample: same phase, same runtime
  view_.downlinkRate = 2048;
  tray.connectionChanged();
  settle();
  EXPECT_EQ(log_->menus, before + 2);
}

TEST_F(TrayServiceTest, QuitDisconnectsFirstAndStaysWhenTheDisconnectFails) {
  TrayService tray(dependencies());
  tray.init();
  TrayMenuEntry quit;
  quit.key = QStringLiteral("quitApp");
  runTask(tray.onMenuAction(quit));
  EXPECT_EQ(calls_, (std::vector<std::string>{"disconnect", "exit"}));

  calls_.clear();
  // With a real failure the application must not exit, since the connection may still be up. The
  // window is shown instead, and the error does not come out of onMenuAction.
  disconnectError_ = std::make_exception_ptr(StateError("stop failed"));
  runTask(tray.onMenuAction(quit));
  EXPECT_EQ(calls_, (std::vector<std::string>{"disconnect", "showWindow"}));

  // A cancelled disconnect is ignored.
  calls_.clear();
  // This failure is recognised as a cancellation, so neither the exit nor the window follows.
  disconnectError_ = std::make_exception_ptr(AppFailure(FailureCategory::runtime, "cancelled"));
  runTask(tray.onMenuAction(quit));
  EXPECT_EQ(calls_, (std::vector<std::string>{"disconnect"}));
}

TEST_F(TrayServiceTest, AFailedStartNotifiesAndBringsTheWindow) {
  TrayService tray(dependencies());
  tray.init();
  connectError_ = std::make_exception_ptr(StateError("core failed"));
  TrayMenuEntry start;
  start.key = QStringLiteral("startVpn");
  runTask(tray.onMenuAction(start));
  EXPECT_EQ(calls_, (std::vector<std::string>{"connect", "showWindow"}));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_FALSE(notices_[0].isEmpty());
  // Disabled entries and entries without a key do nothing.
  calls_.clear();
  // The key is still valid and connect would still fail, so an empty list of calls proves that the
  // disabled flag alone stops the action.
  start.disabled = true;
  runTask(tray.onMenuAction(start));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(TrayServiceTest, SelectionsNeedTheShellAndRunOneAtATime) {
  TrayService tray(dependencies());
  tray.init();
  TrayMenuEntry automatic;
  automatic.key = QStringLiteral("automatic");
  runTask(tray.onMenuAction(automatic));  // before the branch shell attached its callback: nothing

  std::vector<std::pair<std::string, QString>> applied;
  // Holds the first selection open, so that the second one surely arrives while it is being
  // applied.
  auto gate = Completion::create();
  // Stands in for the shell. It records the change first, then runs the check handed to it, then
  // waits at the gate.
  tray.apply = [&](Json change, QString name, std::function<QCoro::Task<void>()> validation) -> QCoro::Task<void> {
    applied.emplace_back(change.dump(), name);
    co_await validation();
    co_await gate->wait();
  };
  // Runs as far as the gate before it returns, which is why selecting is already true on the next
  // line.
  auto first = tray.onMenuAction(automatic);
  EXPECT_TRUE(tray.selecting());
  TrayMenuEntry traffic;
  traffic.key = QStringLiteral("traffic:allVpn");
  runTask(tray.onMenuAction(traffic));  // ignored while the first is applied
  gate->set();
  runTask(std::move(first));
  EXPECT_FALSE(tray.selecting());
  ASSERT_EQ(applied.size(), 1u);
  // The change also turns expert off, so choosing automatic selection leaves raw mode as well. The
  // traffic choice made meanwhile was dropped, not queued: only this one change was applied.
  EXPECT_EQ(applied[0].first, R"({"expert":false,"selection":{"kind":"automatic"}})");
  EXPECT_EQ(applied[0].second, QStringLiteral("Automatic selection"));

  // An unknown traffic mode, an id that is not a number, a key without its value and an unknown
  // prefix are all passed over without a notice.
  for (const char* ignored : {"traffic:other", "server:abc", "source", "unknown:1"}) {
    TrayMenuEntry entry;
    entry.key = QString::fromLatin1(ignored);
    runTask(tray.onMenuAction(entry));
  }
  EXPECT_EQ(applied.size(), 1u);
  EXPECT_TRUE(notices_.empty());

  // A server that is not stored fails its check before anything is applied.
  TrayMenuEntry missing;
  // Unlike "server:abc" this key is well formed, so the user is told why nothing happened.
  missing.key = QStringLiteral("server:99");
  runTask(tray.onMenuAction(missing));
  EXPECT_EQ(applied.size(), 1u);
  EXPECT_EQ(notices_.size(), 1u);
}

// Zero, negative, unstored and unparsable ids end the same way: one notice, and no update left
// marked as running, which would otherwise keep its menu item on "Please wait".
TEST_F(TrayServiceTest, UpdatesOfUnknownRoutingDataNoticeNotFound) {
  TrayService tray(dependencies());
  tray.init();
  for (const char* key : {"updateGeodata:0", "updateGeodata:-2", "updateGeodata:5", "updateSubscription:x"}) {
    SCOPED_TRACE(key);
    notices_.clear();
    TrayMenuEntry entry;
    entry.key = QString::fromLatin1(key);
    runTask(tray.onMenuAction(entry));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_FALSE(notices_[0].isEmpty());
    EXPECT_TRUE(tray.runningUpdates().isEmpty());
  }
  notices_.clear();
  TrayMenuEntry defaults;
  defaults.key = QStringLiteral("updateDefaultGeodata");
  runTask(tray.onMenuAction(defaults));
  EXPECT_EQ(notices_, std::vector<QString>{QStringLiteral("Geodata updated")});
}

// The desktop has no tray: the start goes on, nothing is published, and connect-on-launch runs.
TEST_F(TrayServiceTest, WithoutATrayTheStartGoesOnAndConnectOnLaunchRuns) {
  log_->failInit = true;
  TrayService tray(dependencies());
  bool handled = false;
  ManagedServices services;
  services.initTray = [&] { tray.init(); };
  services.handleServicesReady = [&]() -> QCoro::Task<void> {
    ServicesReadyDecision decision;
    // The exchange returns the old value, so the first call gives true and later ones false: the
    // start is handled once.
    decision.markHandled = [&] { return !std::exchange(handled, true); };
    decision.connectOnLaunch = [] { return true; };
    decision.connectSuppressed = [] { return false; };
    decision.refreshTray = [&] { return tray.refreshTrayManager(); };
    decision.currentView = [this] { return view_; };
    decision.connect = [this]() -> QCoro::Task<void> {
      calls_.push_back("connect");
      // The phase must move as well, because the decision can read the view again through
      // currentView, and here it has to find a start that worked.
      view_.phase = ConnectionPhase::connected;
      co_return;
    };
    decision.showMainWindow = [this]() -> QCoro::Task<void> {
      calls_.push_back("showWindow");
      co_return;
    };
    co_await handleServicesReady(decision);
  };
  ServiceManager manager(std::move(services));
  runTask(manager.serviceInit());
  EXPECT_TRUE(manager.initialised());
  EXPECT_FALSE(tray.initialised());
  // The decision may still ask for a refresh, but a tray that was never initialised publishes
  // nothing.
  EXPECT_EQ(log_->menus, 0);
  EXPECT_EQ(calls_, std::vector<std::string>{"connect"});
}

TEST_F(TrayServiceTest, DisposeRemovesTheIconAndForgetsTheShellCallbacks) {
  TrayService tray(dependencies());
  tray.init();
  // Attached only so that its removal by dispose can be seen.
  tray.confirm = [](QString) -> QCoro::Task<bool> { co_return true; };
  tray.dispose();
  EXPECT_TRUE(log_->disposed);
  EXPECT_FALSE(tray.initialised());
  EXPECT_FALSE(tray.confirm);
  const int before = log_->menus;
  // A refresh asked for after dispose completes normally and leaves the platform untouched.
  runTask(tray.refreshTrayManager());
  EXPECT_EQ(log_->menus, before);
}

}  // namespace
}  // namespace tovik
