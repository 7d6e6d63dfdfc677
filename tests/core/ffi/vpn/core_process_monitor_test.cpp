// The monitor reports exactly once when a watched core ends on its own, and nothing once a
// command, a dispose or a newer query has overtaken the watch.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "core/ffi/vpn/core_process_monitor.h"
#include "fake_core_backend.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::run;

// A monitor over the fake backend, recording what it reports.
struct MonitorRig {
  MonitorRig() {
    CoreProcessMonitor::Operations ops;
    ops.canReport = [this] { return canReport; };
    ops.findPids = [this] { return backend.findPids(); };
    ops.watchExit = [this](CorePid pid) { return backend.watchExit(pid); };
    ops.reportStatus = [this](VpnStatus status) { reports.push_back(status); };
    ops.reportError = [this](std::exception_ptr) { ++errors; };
    monitor = std::make_unique<CoreProcessMonitor>(std::move(ops));
  }

  // Lets posted completions and short query delays run.
  static void settle(int ms = 0) {
    QCoreApplication::processEvents();
    if (ms > 0) QTest::qWait(ms);
    QCoreApplication::processEvents();
  }

  test::FakeCoreBackend backend;
  bool canReport = true;
  std::vector<VpnStatus> reports;
  int errors = 0;
  std::unique_ptr<CoreProcessMonitor> monitor;
};

// The tests of one monitor use the rig as their fixture.
class CoreProcessMonitorTest : public ::testing::Test, protected MonitorRig {};

TEST_F(CoreProcessMonitorTest, CoreThatEndsOnItsOwnGivesOneDisconnected) {
  backend.running = {10};
  run(monitor->observe());
  ASSERT_EQ(monitor->watchedPids(), std::vector<CorePid>{10});

  backend.running.clear();
  backend.watches.at(10)->finish(true);
  settle();
  EXPECT_EQ(reports, std::vector<VpnStatus>{VpnStatus::disconnected});
  EXPECT_TRUE(monitor->watchedPids().empty());
}

TEST_F(CoreProcessMonitorTest, OneOfTwoCoresEndingReportsConnectedAndKeepsTheOtherWatch) {
  backend.running = {10, 11};
  run(monitor->observe());
  backend.running = {11};
  backend.watches.at(10)->finish(true);
  settle();
  EXPECT_EQ(reports, std::vector<VpnStatus>{VpnStatus::connected});
  EXPECT_EQ(monitor->watchedPids(), std::vector<CorePid>{11});
  EXPECT_FALSE(backend.watches.at(11)->cancelled);
}

TEST_F(CoreProcessMonitorTest, OvertakenWatchesReportNothing) {
  struct Case {
    const char* name;
    std::function<void(MonitorRig&)> overtake;  // runs after the exit, before the handler's query ends
  };
  const Case cases[] = {
      {"a command is running", [](MonitorRig& t) { t.canReport = false; }},
      {"dispose", [](MonitorRig& t) { t.monitor->dispose(); }},
      {"watches cleared by a command", [](MonitorRig& t) { t.monitor->clearWatches(); }},
      {"a newer query", [](MonitorRig& t) { t.monitor->invalidateQueries(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorRig t;
    t.backend.running = {10};
    run(t.monitor->observe());
    t.backend.running.clear();
    t.backend.queryDelay = std::chrono::milliseconds(20);
    t.backend.watches.at(10)->finish(true);
    MonitorRig::settle();  // the handler's query is now in flight
    c.overtake(t);
    MonitorRig::settle(60);
    EXPECT_TRUE(t.reports.empty());
  }
}

TEST_F(CoreProcessMonitorTest, ExitWhileACommandRunsStartsNoQuery) {
  backend.running = {10};
  run(monitor->observe());
  const int queriesBefore = backend.queries;
  canReport = false;
  backend.watches.at(10)->finish(true);
  settle();
  EXPECT_EQ(backend.queries, queriesBefore);
  EXPECT_TRUE(reports.empty());
}

TEST_F(CoreProcessMonitorTest, WatchesFollowQueriesOnlyWhileObserving) {
  backend.running = {10};
  EXPECT_EQ(run(monitor->readPids()), CorePids{10});
  EXPECT_TRUE(monitor->watchedPids().empty());

  run(monitor->observe());
  auto first = backend.watches.at(10);
  backend.running = {12};
  run(monitor->readPids());
  EXPECT_EQ(monitor->watchedPids(), std::vector<CorePid>{12});
  EXPECT_TRUE(first->cancelled);
  settle();  // the cancelled watch completes with false and reports nothing
  EXPECT_TRUE(reports.empty());
  first->cancel();  // harmless after completion
  settle();
  EXPECT_TRUE(reports.empty());
}

TEST_F(CoreProcessMonitorTest, FailedFirstQueryReturnsToIdle) {
  backend.failQueries = true;
  EXPECT_THROW(run(monitor->observe()), StateError);
  EXPECT_FALSE(monitor->observing());
}

TEST_F(CoreProcessMonitorTest, FailedWaitReachesTheStreamOnlyWhileCurrent) {
  backend.running = {10, 11};
  run(monitor->observe());
  backend.watches.at(10)->failWith(std::make_exception_ptr(StateError("wait failed")));
  settle();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(monitor->watchedPids(), std::vector<CorePid>{11});

  canReport = false;
  backend.watches.at(11)->failWith(std::make_exception_ptr(StateError("wait failed")));
  settle();
  EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace tovik
