/*
 * Exercises a cancellation flag whose copies share one state, and the race that firstOf runs
 * between a task and that flag. The race tests park a task on a Completion gate, and a zero-delay
 * timer opens the gate or cancels the signal once runTask is turning the event loop. Gates are
 * held by shared pointer because a task that lost the race may still be waiting on one.
 */
#include "core/async/cancellation_signal.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>

#include "core/async/cancellable.h"
#include "core/async/completion.h"
#include "support/run_task.h"

namespace tovik {
namespace {

QCoro::Task<int> valueAfter(std::shared_ptr<Completion> gate, int value) {
  co_await gate->wait();
  co_return value;
}

TEST(CancellationSignal, RunsSubscribersOnceAndOnlyWhileSubscribed) {
  CancellationSignal signal;
  int kept = 0;
  int dropped = 0;
  signal.subscribe([&] { ++kept; });
  // The value subscribe returns identifies the callback to unsubscribe, so this one is gone before
  // the cancel and dropped stays 0.
  signal.unsubscribe(signal.subscribe([&] { ++dropped; }));
  EXPECT_NO_THROW(signal.throwIfCancelled());
  CancellationSignal copy = signal;
  copy.cancel();
  // A second cancel must not run the callbacks again: kept stays at 1.
  copy.cancel();
  EXPECT_TRUE(signal.isCancelled());
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  EXPECT_THROW(signal.throwIfCancelled(), CancelledError);
  int late = 0;
  // Subscribing after the cancel runs the callback at once, without another cancel.
  signal.subscribe([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(FirstOf, TheTaskWinsWhenItEndsFirst) {
  CancellationSignal signal;
  auto gate = Completion::create();
  QTimer::singleShot(0, [gate] { gate->set(); });
  EXPECT_EQ(test::runTask(firstOf(valueAfter(gate, 42), signal)), 42);
  signal.cancel();  // too late to matter, and no dangling subscriber runs

  auto failing = []() -> QCoro::Task<void> {
    co_await Completion::completed()->wait();
    throw std::runtime_error("task failed");
  };
  EXPECT_THROW(test::runTask(firstOf(failing(), CancellationSignal())), std::runtime_error);
}

TEST(FirstOf, TheSignalWinsAndTheLateTaskEndsHarmlessly) {
  CancellationSignal signal;
  auto gate = Completion::create();
  QTimer::singleShot(0, [signal] { signal.cancel(); });
  EXPECT_THROW(test::runTask(firstOf(valueAfter(gate, 1), signal)), CancelledError);
  // The abandoned task finishes afterwards; its result is dropped without touching freed state.
  gate->set();
  test::runTask(Completion::completed()->wait());
  QCoreApplication::processEvents();

  auto never = Completion::create();
  auto voidTask = [](std::shared_ptr<Completion> gate) -> QCoro::Task<void> { co_await gate->wait(); };
  EXPECT_THROW(test::runTask(firstOf(voidTask(never), signal)), CancelledError);  // already cancelled
  never->set();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tovik
