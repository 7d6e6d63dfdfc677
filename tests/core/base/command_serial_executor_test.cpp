/*
 * Drives a queue that runs coroutine commands one after another, and checks what pausing,
 * resuming, failing and destroying it do to the commands already handed in. A test usually parks
 * the first command on a Completion gate so that later ones have to queue behind it, then opens
 * the gate and awaits the returned tasks. The order of events is read from a shared log, and
 * refusals are read as the text of a StateError. Commands take their number in call order, which
 * the message about self-waiting exposes.
 */
#include "service/shared/command_serial_executor/command_serial_executor.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/completion.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using Log = std::vector<std::string>;

// Consumes the task and turns its StateError into text for comparison. A task that succeeds gives
// the fallback text, while an exception of another type passes through and fails the test.
std::string stateErrorOf(QCoro::Task<int>&& task) {
  try {
    test::runTask(std::move(task));
  } catch (const StateError& e) {
    return e.what();
  }
  return "no state error";
}

// Sets the gate from the event loop once the test starts waiting.
void openLater(const std::shared_ptr<Completion>& gate, Log& log) {
  // A zero-delay timer fires when the event loop next turns, so nothing is logged until runTask
  // starts waiting. The log is captured by reference and has to outlive that moment.
  QTimer::singleShot(0, [gate, &log] {
    log.push_back("gate");
    gate->set();
  });
}

TEST(CommandSerialExecutor, RunsInCallOrderAndAFailureDoesNotBreakTheChain) {
  CommandSerialExecutor executor;
  Log log;
  auto gate = Completion::create();
  auto a = executor.run([&]() -> QCoro::Task<int> {
    log.push_back("A start");
    co_await gate->wait();
    log.push_back("A end");
    throw std::runtime_error("A failed");
  });
  auto b = executor.run([&]() -> QCoro::Task<int> {
    log.push_back("B");
    co_return 2;
  });
  auto c = executor.run([&]() -> QCoro::Task<void> {
    log.push_back("C");
    co_return;
  });
  // B must not start while A is still inside its own wait.
  EXPECT_EQ(log, Log{"A start"});
  openLater(gate, log);
  // The failure comes out of A's own task; B behind it still runs and returns 2.
  EXPECT_THROW(test::runTask(std::move(a)), std::runtime_error);
  EXPECT_EQ(test::runTask(std::move(b)), 2);
  test::runTask(std::move(c));
  EXPECT_EQ(log, (Log{"A start", "gate", "A end", "B", "C"}));
}

TEST(CommandSerialExecutor, PauseWaitsForTheRunningCommandAndCancelsTheQueuedOne) {
  CommandSerialExecutor executor;
  Log log;
  auto gate = Completion::create();
  auto a = executor.run([&]() -> QCoro::Task<int> {
    co_await gate->wait();
    log.push_back("A end");
    co_return 1;
  });
  auto b = executor.run([&]() -> QCoro::Task<int> {
    log.push_back("B ran");
    co_return 2;
  });
  // Called while A is parked and B is queued: A is allowed to finish, whereas B is cancelled
  // without its body being entered.
  auto paused = executor.pause();
  openLater(gate, log);
  test::runTask(std::move(paused));
  log.push_back("pause done");
  EXPECT_EQ(log, (Log{"gate", "A end", "pause done"}));
  EXPECT_EQ(test::runTask(std::move(a)), 1);
  EXPECT_EQ(stateErrorOf(std::move(b)), kQueuedCommandCancelled);
}

TEST(CommandSerialExecutor, RunWhilePausedFailsAtOnceAndWorksAfterResume) {
  CommandSerialExecutor executor;
  test::runTask(executor.pause());
  bool ran = false;
  // The same command is offered twice, so ran shows that the refused call did not enter the body
  // and the later one did.
  auto command = [&]() -> QCoro::Task<int> {
    ran = true;
    co_return 7;
  };
  EXPECT_EQ(stateErrorOf(executor.run(command)), kCommandQueuePaused);
  EXPECT_FALSE(ran);
  executor.resume();
  EXPECT_EQ(test::runTask(executor.run(command)), 7);
  EXPECT_TRUE(ran);
}

TEST(CommandSerialExecutor, ACommandCancelledByAPauseStaysCancelledAfterAQuickResume) {
  CommandSerialExecutor executor;
  Log log;
  auto gate = Completion::create();
  auto a = executor.run([&]() -> QCoro::Task<int> {
    co_await gate->wait();
    co_return 1;
  });
  auto b = executor.run([&]() -> QCoro::Task<int> {
    log.push_back("B ran");
    co_return 2;
  });
  auto paused = executor.pause();
  // Resuming before A has ended must not revive B. The cancellation belongs to the commands queued
  // when the pause came, so B fails while C, added after the resume, returns 3.
  executor.resume();
  auto c = executor.run([&]() -> QCoro::Task<int> { co_return 3; });
  openLater(gate, log);
  test::runTask(std::move(paused));
  EXPECT_EQ(test::runTask(std::move(a)), 1);
  EXPECT_EQ(stateErrorOf(std::move(b)), kQueuedCommandCancelled);
  EXPECT_EQ(test::runTask(std::move(c)), 3);
  EXPECT_EQ(log, Log{"gate"});
}

TEST(CommandSerialExecutor, ACommandWaitingOnItsOwnQueueFailsAtOnceNamingBoth) {
  CommandSerialExecutor executor(QStringLiteral("the test queue"));
  auto gate = Completion::create();
  std::string nested;
  std::string pausing;
  auto outer = executor.run([&]() -> QCoro::Task<int> {
    // After a wait, so the command resumes through the event loop first.
    co_await gate->wait();
    // This is command 3: outer took number 1, and later took number 2 before the gate opened and
    // let this line run.
    auto inner = executor.run([]() -> QCoro::Task<int> { co_return 2; });
    try {
      co_await std::move(inner);
    } catch (const StateError& error) {
      nested = error.what();
    }
    try {
      co_await executor.pause();
    } catch (const StateError& error) {
      pausing = error.what();
    }
    co_return 1;
  });
  // A command queued behind the outer one from outside still runs after it.
  auto later = executor.run([]() -> QCoro::Task<int> { co_return 3; });
  gate->set();
  EXPECT_EQ(test::runTask(std::move(outer)), 1);
  EXPECT_EQ(nested,
            "command 3 of the test queue cannot wait for command 1 of the test queue (the test queue): "
            "it runs inside it and would wait for ever");
  EXPECT_EQ(pausing,
            "pausing the test queue cannot wait for command 1 of the test queue (the test queue): "
            "it runs inside it and would wait for ever");
  // The pause from inside still took effect: the command queued behind was cancelled.
  EXPECT_EQ(stateErrorOf(std::move(later)), kQueuedCommandCancelled);
}

TEST(CommandSerialExecutor, QueuedStepsOutliveTheExecutor) {
  auto gate = Completion::create();
  // Declared outside the block so that both tasks are still there after the executor is destroyed,
  // with A suspended at its gate and B not yet started.
  QCoro::Task<int> a;
  QCoro::Task<int> b;
  {
    CommandSerialExecutor executor;
    a = executor.run([&]() -> QCoro::Task<int> {
      co_await gate->wait();
      co_return 1;
    });
    b = executor.run([]() -> QCoro::Task<int> { co_return 2; });
  }
  gate->set();
  EXPECT_EQ(test::runTask(std::move(a)), 1);
  EXPECT_EQ(test::runTask(std::move(b)), 2);
}

}  // namespace
}  // namespace tovik
