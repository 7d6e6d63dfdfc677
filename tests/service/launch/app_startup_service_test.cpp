// The start-up service: window requests before and after the window is ready, the start-up
// preferences, connect-on-launch suppression and launch at login.
#include "service/launch/startup/app_startup_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/errors/errors.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;
using Log = std::vector<std::string>;

class RecordingWindow final : public StartupWindow {
 public:
  explicit RecordingWindow(Log& log) : log_(log) {}
  QCoro::Task<void> showAndFocus() override {
    log_.push_back("show");
    co_return;
  }
  QCoro::Task<void> hide() override {
    log_.push_back("hide");
    co_return;
  }

 private:
  Log& log_;
};

// The answer to setEnabled is whatever afterSet holds, regardless of the request, and query
// reports enabled even after a request to switch off. The requests are recorded so that a test can
// count them.
class FixedLaunchAtLogin final : public LaunchAtLoginAdapter {
 public:
  LaunchAtLoginStatus afterSet;
  std::vector<bool> requests;
  LaunchAtLoginStatus query() override { return {LaunchAtLoginState::enabled, std::nullopt}; }
  LaunchAtLoginStatus setEnabled(bool enabled) override {
    requests.push_back(enabled);
    return afterSet;
  }
};

class StartupTest : public ::testing::Test {
 protected:
  StartupTest()
      : store_(std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))),
        preferences_(store_),
        adapter_(std::make_shared<FixedLaunchAtLogin>()) {
    desktop_.setAdapter(adapter_);
  }

  // The service gets callbacks that return references to the fixture's members, so it must not
  // outlive the fixture. Each call builds a new service over the same stored preferences.
  std::unique_ptr<AppStartupService> service() {
    AppStartupService::Dependencies d;
    d.preferences = [this]() -> PreferencesKey& { return preferences_; };
    d.desktopStartup = [this]() -> DesktopStartupPlatform& { return desktop_; };
    auto made = std::make_unique<AppStartupService>(std::move(d));
    made->setWindow(std::make_shared<RecordingWindow>(log_));
    return made;
  }

  // Members are built in the order they are declared: the store needs the directory's path, and
  // the preferences need the store. Reordering these lines would use members before they exist.
  test::TempDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  PreferencesKey preferences_;
  DesktopStartupPlatform desktop_;
  std::shared_ptr<FixedLaunchAtLogin> adapter_;
  Log log_;
};

TEST_F(StartupTest, WindowRequestsBeforeAndAfterTheWindowIsReady) {
  struct Case {
    const char* name;
    bool startHidden;
    bool showBeforeReady;
    Log atReady;
  };
  const Case cases[] = {
      {"shown", false, false, {"show"}},
      {"start hidden", true, false, {"hide"}},
      {"start hidden, but a link asked for the window first", true, true, {"show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // Written before prepare(), which is the call that reads it. Each case also needs its own
    // service, since one whose window is already ready would no longer hold requests back.
    runTask(store_->writeBool("app2.desktopStartHidden", c.startHidden));
    auto startup = service();
    runTask(startup->prepare());
    EXPECT_EQ(startup->startHidden(), c.startHidden);
    // A request made before the window is ready outweighs the start-hidden preference, so the
    // third case logs "show" and not "hide".
    if (c.showBeforeReady) runTask(startup->showMainWindow());
    EXPECT_TRUE(log_.empty());  // nothing to show yet: the wish is kept
    runTask(startup->onWindowReady());
    EXPECT_EQ(log_, c.atReady);
    // Once ready, a request shows and focuses at once.
    runTask(startup->showMainWindow());
    EXPECT_EQ(log_.back(), "show");
  }
}

TEST_F(StartupTest, ConnectOnLaunchAndItsSuppression) {
  runTask(store_->writeBool("app2.connectOnAppLaunch", true));
  auto startup = service();
  startup->suppressConnectOnAppLaunch();  // before prepare: still suppressed after it
  runTask(startup->prepare());
  // Suppression leaves the preference itself readable as on and changes only the decision whether
  // to connect.
  EXPECT_TRUE(startup->connectOnLaunch());
  EXPECT_FALSE(startup->shouldConnectOnLaunch());
  startup->suppressConnectOnAppLaunch();
  EXPECT_TRUE(startup->connectSuppressed());

  // The suppression belonged to the first service object and was not stored, so a new one connects
  // again.
  auto fresh = service();
  runTask(fresh->prepare());
  EXPECT_TRUE(fresh->shouldConnectOnLaunch());
  // Returns true for the first caller only, so work that hangs on it runs once per service.
  EXPECT_TRUE(fresh->beginServicesReady());
  EXPECT_FALSE(fresh->beginServicesReady());
}

// Values of the wrong type are not converted: neither the text "yes" nor the number 1 counts as
// true. Both settings fall back to off, and the window is therefore shown.
TEST_F(StartupTest, UnreadablePreferencesCountAsOff) {
  runTask(store_->writeText("app2.connectOnAppLaunch", QStringLiteral("yes")));
  runTask(store_->writeInt("app2.desktopStartHidden", 1));
  auto startup = service();
  runTask(startup->prepare());
  EXPECT_FALSE(startup->connectOnLaunch());
  EXPECT_FALSE(startup->startHidden());
  EXPECT_TRUE(startup->showWindow());
}

// No window is set on this service. A request before readiness touches no window and so succeeds;
// the failure comes when the remembered request has to be carried out.
TEST_F(StartupTest, WithoutAWindowTheWindowOperationsFail) {
  AppStartupService::Dependencies d;
  d.preferences = [this]() -> PreferencesKey& { return preferences_; };
  AppStartupService startup(std::move(d));
  runTask(startup.showMainWindow());  // only recorded
  EXPECT_THROW(runTask(startup.onWindowReady()), StateError);
}

TEST_F(StartupTest, LaunchAtLoginIsForwardedAndDataCleanupNeedsItOff) {
  auto startup = service();
  EXPECT_EQ(runTask(startup->queryLaunchAtLogin()).state, LaunchAtLoginState::enabled);
  // "unavailable" counts as success along with "disabled". The message ends with the adapter's own
  // detail if there is one, and otherwise with the name of the state, as in "failed: enabled".
  struct Case {
    LaunchAtLoginStatus afterSet;
    const char* failure;  // nullptr: succeeds
  };
  const Case cases[] = {
      {{LaunchAtLoginState::disabled, std::nullopt}, nullptr},
      {{LaunchAtLoginState::unavailable, std::nullopt}, nullptr},
      {{LaunchAtLoginState::error, std::string("entry is read-only")},
       "disable launch at login during data cleanup failed: entry is read-only"},
      {{LaunchAtLoginState::enabled, std::nullopt}, "disable launch at login during data cleanup failed: enabled"},
  };
  for (const Case& c : cases) {
    // The service already holds this adapter, so changing its answer here affects the next call
    // without building a new service.
    adapter_->afterSet = c.afterSet;
    if (!c.failure) {
      EXPECT_NO_THROW(runTask(startup->unregisterForDataCleanup()));
      continue;
    }
    try {
      runTask(startup->unregisterForDataCleanup());
      ADD_FAILURE() << "no failure for " << c.failure;
    } catch (const StateError& error) {
      EXPECT_STREQ(error.what(), c.failure);
    }
  }
  // One request to switch off per case, four in all, and none to switch on. Failed attempts are
  // not repeated.
  EXPECT_EQ(adapter_->requests, (std::vector<bool>{false, false, false, false}));
}

}  // namespace
}  // namespace tovik
