// The splash's bootstrap and the automatic update check the manager starts.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/manager/automatic_update_check.h"
#include "service/manager/launch_bootstrap_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

class Branding final : public BrandStateSource {
 public:
  BrandState brandState() const override { return {}; }
};

TEST(LaunchBootstrapTest, MarksPrivacyAndFirstRunDoneAndKeepsTheDeviceIdentifier) {
  test::TempDir dir;
  PreferencesKey preferences(std::make_shared<PreferenceStore>(dir.file("preferences.json")));
  AppEventBus bus(preferences);
  Branding branding;
  LaunchBootstrapService bootstrap(branding, bus, preferences);
  EXPECT_EQ(runTask(bootstrap.resolveDestination()), LaunchDestination::connect);
  EXPECT_TRUE(runTask(preferences.readPrivacyAccepted()));
  EXPECT_FALSE(runTask(preferences.readFirstRun()));
  const QString hwid = runTask(preferences.readOrCreateHwid());
  EXPECT_FALSE(hwid.isEmpty());
  // A second splash keeps the identifier.
  EXPECT_EQ(runTask(bootstrap.resolveDestination()), LaunchDestination::connect);
  EXPECT_EQ(runTask(preferences.readOrCreateHwid()), hwid);
}

struct CheckRun {
  std::vector<std::string> calls;
  std::vector<std::optional<AppUpdateInfo>> published;
};

AutomaticUpdateCheck makeCheck(CheckRun& run, bool due, std::function<AutomaticUpdateCheck::Outcome()> result,
                               bool remind) {
  AutomaticUpdateCheck check;
  check.shouldRunAutomaticCheck = [&run, due]() -> QCoro::Task<bool> {
    run.calls.push_back("due?");
    co_return due;
  };
  check.recordAutomaticCheck = [&run]() -> QCoro::Task<void> {
    run.calls.push_back("record");
    co_return;
  };
  check.checkForUpdate = [&run, result]() -> QCoro::Task<AutomaticUpdateCheck::Outcome> {
    run.calls.push_back("check");
    co_return result();
  };
  check.shouldShowAutomaticReminder = [remind](const AppUpdateInfo&) { return remind; };
  check.publish = [&run](std::optional<AppUpdateInfo> info) { run.published.push_back(info); };
  return check;
}

TEST(AutomaticUpdateCheckTest, RecordsBeforeCheckingAndPublishesWhatTheUserShouldSee) {
  using Outcome = AutomaticUpdateCheck::Outcome;
  const AppUpdateInfo release{QStringLiteral("2.1.0")};
  struct Case {
    const char* name;
    bool due;
    std::function<Outcome()> result;
    bool remind;
    std::vector<std::string> calls;
    std::vector<std::optional<AppUpdateInfo>> published;
  };
  const std::vector<Case> cases = {
      {"not due", false, [] { return Outcome{}; }, true, {"due?"}, {}},
      {"up to date",
       true,
       [] {
         return Outcome{true, std::nullopt};
       },
       true,
       {"due?", "record", "check"},
       {std::nullopt}},
      {"newer release",
       true,
       [&] {
         return Outcome{false, release};
       },
       true,
       {"due?", "record", "check"},
       {release}},
      {"skipped release",
       true,
       [&] {
         return Outcome{false, release};
       },
       false,
       {"due?", "record", "check"},
       {std::nullopt}},
      {"failed check", true, [] { return Outcome{}; }, true, {"due?", "record", "check"}, {}},
      {"check throws",
       true,
       []() -> Outcome { throw HttpClientError(HttpClientErrorKind::receiveTimeout); },
       true,
       {"due?", "record", "check"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckRun run;
    EXPECT_NO_THROW(runTask(runAutomaticUpdateCheck(makeCheck(run, c.due, c.result, c.remind))));
    EXPECT_EQ(run.calls, c.calls);
    EXPECT_EQ(run.published, c.published);
  }
}

}  // namespace
}  // namespace tovik
