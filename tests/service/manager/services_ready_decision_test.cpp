// The start-up decision: connect-on-launch, and when the window comes forward.
#include "service/manager/services_ready_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

struct Scenario {
  bool connectOnLaunch = true;
  bool suppressed = false;
  bool trayFails = false;
  std::optional<std::string> issueBefore;
  bool connectThrows = false;
  std::exception_ptr connectFailure;
  ConnectionPhase phaseAfter = ConnectionPhase::connected;
};

struct Outcome {
  std::vector<std::string> calls;
  bool handled = false;
};

Outcome decide(const Scenario& scenario, Outcome outcome = {}) {
  ConnectionView view;
  view.issue = scenario.issueBefore;
  ServicesReadyDecision decision;
  decision.markHandled = [&] { return !std::exchange(outcome.handled, true); };
  decision.connectOnLaunch = [&] { return scenario.connectOnLaunch; };
  decision.connectSuppressed = [&] { return scenario.suppressed; };
  decision.refreshTray = [&]() -> QCoro::Task<void> {
    outcome.calls.push_back("tray");
    if (scenario.trayFails) throw StateError("Unable to create the tray menu");
    co_return;
  };
  decision.currentView = [&] { return view; };
  decision.connect = [&]() -> QCoro::Task<void> {
    outcome.calls.push_back("connect");
    if (scenario.connectFailure) std::rethrow_exception(scenario.connectFailure);
    if (scenario.connectThrows) throw StateError("core failed");
    view.phase = scenario.phaseAfter;
    co_return;
  };
  decision.showMainWindow = [&]() -> QCoro::Task<void> {
    outcome.calls.push_back("show");
    co_return;
  };
  runTask(handleServicesReady(decision));
  return outcome;
}

TEST(ServicesReadyDecisionTest, ConnectsOnLaunchAndShowsTheWindowUnlessTheConnectionCameUp) {
  struct Case {
    const char* name;
    Scenario scenario;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"hidden start, connection comes up: stays in the tray", {}, {"tray", "connect"}},
      {"connect-on-launch off: nothing more", {.connectOnLaunch = false}, {"tray"}},
      {"suppressed by an early link", {.suppressed = true}, {"tray"}},
      {"connection ends failed", {.phaseAfter = ConnectionPhase::failed}, {"tray", "connect", "show"}},
      {"connect throws", {.connectThrows = true}, {"tray", "connect", "show"}},
      {"a platform permission is pending", {.issueBefore = "permissionRequired"}, {"tray", "show"}},
      {"the first tray menu cannot be published", {.trayFails = true}, {"tray", "show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide(c.scenario).calls, c.calls);
  }
}

// A stored document that cannot be read stops connect-on-launch; the line in the log must say
// what was wrong and where, or nobody can mend it.
TEST(ServicesReadyDecisionTest, AFailedConnectOnLaunchLogsItsMessageAndPath) {
  test::LogCapture log;
  Scenario scenario;
  scenario.connectFailure = std::make_exception_ptr(
      JsonDiagnostic("Stored rows may not hold a name", std::nullopt, JsonPath{"rules", std::int64_t{2}, "name"}));
  EXPECT_EQ(decide(scenario).calls, (std::vector<std::string>{"tray", "connect", "show"}));
  EXPECT_EQ(log.linesWith("connect on app launch failed"),
            QStringList{"connect on app launch failed: Stored rows may not hold a name (path: rules[2].name)"});
}

TEST(ServicesReadyDecisionTest, RunsOncePerProcess) {
  Outcome first = decide({});
  ASSERT_TRUE(first.handled);
  first.calls.clear();
  EXPECT_TRUE(decide({}, first).calls.empty());
}

// A tray that was never created publishes nothing and throws nothing: connect-on-launch runs.
TEST(ServicesReadyDecisionTest, AMissingTrayStillLetsConnectOnLaunchRun) {
  Outcome outcome;
  ConnectionView view;
  ServicesReadyDecision decision;
  decision.markHandled = [&] { return !std::exchange(outcome.handled, true); };
  decision.connectOnLaunch = [] { return true; };
  decision.connectSuppressed = [] { return false; };
  decision.currentView = [&] { return view; };
  decision.connect = [&]() -> QCoro::Task<void> {
    outcome.calls.push_back("connect");
    view.phase = ConnectionPhase::connected;
    co_return;
  };
  decision.showMainWindow = [&]() -> QCoro::Task<void> {
    outcome.calls.push_back("show");
    co_return;
  };
  runTask(handleServicesReady(decision));
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"connect"});
}

}  // namespace
}  // namespace tovik
