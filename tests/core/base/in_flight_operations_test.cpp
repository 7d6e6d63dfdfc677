/*
 * Checks a tracker that lets operations overlap, refuses new ones while paused, and lets a pause
 * complete once the running ones have ended. Completion gates hold operations open, and the log
 * records that the pause finishes last. The rule for when the app counts as visible is tested here
 * as well.
 */
#include "service/shared/in_flight_operations/in_flight_operations.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/completion.h"
#include "core/model/app_lifecycle_state.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using Log = std::vector<std::string>;

TEST(InFlightOperations, PauseWithNothingRunningCompletesAtOnceAndRefusesNewWork) {
  InFlightOperations operations;
  auto paused = operations.pause();
  // Checked before the event loop turns: with nothing running, the pause is complete on return.
  EXPECT_TRUE(paused.isReady());
  bool started = false;
  auto operation = [&]() -> QCoro::Task<int> {
    started = true;
    co_return 5;
  };
  try {
    test::runTask(operations.track(operation));
    FAIL() << "expected a state error";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), kDataClearingInProgress);
  }
  EXPECT_FALSE(started);
  operations.resume();
  EXPECT_EQ(test::runTask(operations.track(operation)), 5);
}

TEST(InFlightOperations, PauseWaitsForEveryRunningOperationEvenAFailingOne) {
  InFlightOperations operations;
  Log log;
  auto first = Completion::create();
  auto second = Completion::create();
  auto failing = operations.track([&]() -> QCoro::Task<int> {
    co_await first->wait();
    log.push_back("failing ended");
    throw std::runtime_error("boom");
  });
  auto succeeding = operations.track([&]() -> QCoro::Task<void> {
    co_await second->wait();
    log.push_back("succeeding ended");
  });
  EXPECT_EQ(operations.runningCount(), 2u);  // both run at once
  auto paused = operations.pause();
  // The second gate opens from a nested timer, a later turn of the loop, so a pause that ended
  // with the first operation, the failing one, would be logged too early.
  QTimer::singleShot(0, [&] {
    first->set();
    QTimer::singleShot(0, [&] { second->set(); });
  });
  test::runTask(std::move(paused));
  log.push_back("pause done");
  EXPECT_EQ(log, (Log{"failing ended", "succeeding ended", "pause done"}));
  EXPECT_EQ(operations.runningCount(), 0u);
  // The failure did not come out of the pause; it is kept for whoever awaits the operation itself.
  EXPECT_THROW(test::runTask(std::move(failing)), std::runtime_error);
  test::runTask(std::move(succeeding));
}

TEST(AppVisibility, ByLifecycleState) {
  // An unknown state counts as visible, and so does inactive.
  EXPECT_TRUE(isAppVisible(std::nullopt));
  EXPECT_TRUE(isAppVisible(AppLifecycleState::resumed));
  EXPECT_TRUE(isAppVisible(AppLifecycleState::inactive));
  EXPECT_FALSE(isAppVisible(AppLifecycleState::hidden));
  EXPECT_FALSE(isAppVisible(AppLifecycleState::paused));
  EXPECT_FALSE(isAppVisible(AppLifecycleState::detached));
}

}  // namespace
}  // namespace tovik
