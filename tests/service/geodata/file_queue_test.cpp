// The routing-data file queue: one body at a time in arrival order, nested calls at once.

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_file_queue.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::run;

// Fire-and-forget starter that records how the queued task ended.
QCoro::Task<void> record(QCoro::Task<void> task, std::vector<std::string>* log, std::string name) {
  try {
    co_await std::move(task);
    log->push_back(name + " returned");
  } catch (const std::exception& error) {
    log->push_back(name + " failed: " + error.what());
  }
}

void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(GeoDataFileQueueTest, NestedCallRunsAtOnceWhileOutsideCallsWaitInOrder) {
  GeoDataFileQueue queue;
  std::vector<std::string> log;
  auto gate = Completion::create();
  FilesTurn heldTurn;

  auto first = [&](const FilesTurn& turn) -> QCoro::Task<void> {
    log.push_back("first starts");
    heldTurn = turn;
    co_await gate->wait();
    // A call made with the running body's turn does not wait behind the queued bodies.
    auto nested = [&](const FilesTurn&) -> QCoro::Task<void> {
      log.push_back("nested runs");
      co_return;
    };
    QCoro::Task<void> inner = queue.run(std::move(nested), turn);
    co_await std::move(inner);
    log.push_back("first ends");
  };
  auto later = [&](std::string name) {
    return [&log, name](const FilesTurn&) -> QCoro::Task<void> {
      log.push_back(name + " runs");
      co_return;
    };
  };
  record(queue.run(first), &log, "first");
  record(queue.run(later("second")), &log, "second");
  // A default turn is an outside caller even while a body runs.
  record(queue.run(later("third"), FilesTurn()), &log, "third");
  settle();
  EXPECT_TRUE(queue.busy());
  EXPECT_EQ(log, (std::vector<std::string>{"first starts"}));
  EXPECT_FALSE(heldTurn.holdsNothing());

  gate->set();
  settle();
  EXPECT_EQ(log, (std::vector<std::string>{"first starts", "nested runs", "first ends", "first returned", "second runs",
                                           "second returned", "third runs", "third returned"}));
  EXPECT_FALSE(queue.busy());

  // The turn of a finished body no longer lets a call skip the queue.
  auto gate2 = Completion::create();
  log.clear();
  auto blocker = [&](const FilesTurn&) -> QCoro::Task<void> {
    log.push_back("blocker starts");
    co_await gate2->wait();
    log.push_back("blocker ends");
  };
  record(queue.run(blocker), &log, "blocker");
  record(queue.run(later("stale"), heldTurn), &log, "stale");
  settle();
  EXPECT_EQ(log, (std::vector<std::string>{"blocker starts"}));
  gate2->set();
  settle();
  EXPECT_EQ(log, (std::vector<std::string>{"blocker starts", "blocker ends", "blocker returned", "stale runs",
                                           "stale returned"}));
}

TEST(GeoDataFileQueueTest, FailingBodyFreesTheQueue) {
  GeoDataFileQueue queue;
  auto failing = [](const FilesTurn&) -> QCoro::Task<int> {
    throw StateError("body failed");
    co_return 0;
  };
  EXPECT_THROW(run(queue.run(failing)), StateError);
  EXPECT_FALSE(queue.busy());
  auto next = [](const FilesTurn& turn) -> QCoro::Task<int> { co_return turn.holdsNothing() ? 0 : 7; };
  EXPECT_EQ(run(queue.run(next)), 7);
}

}  // namespace
}  // namespace tovik
