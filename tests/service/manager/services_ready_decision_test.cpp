// The start-up decision: connect-on-launch, and when the window comes forward.
#include "service/manager/services_ready_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/errors.h"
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
