/*
 * Checks an async lock for arrival order, refusal of self-waits, cancellation and a time limit.
 * Two helper coroutines compete for it: one keeps the lock until a shared completion is set, the
 * other notes how its wait ended. QCoro tasks start running when called, so the order of the calls
 * is the order of arrival, and setting the completion lets the queue drain. Results come back
 * through pointers, so the variables behind them must outlive the tasks.
 */
#include "core/async/async_mutex.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "support/run_task.h"

namespace tovik {
namespace {

// Takes the mutex for `owner`, notes its name, holds the lock until `release` is set.
QCoro::Task<void> holdUntil(AsyncMutex* mutex, TaskTag::Ptr owner, std::shared_ptr<Completion> release,
                            QStringList* order, std::optional<CancellationSignal> cancel = std::nullopt) {
  AsyncMutex::Acquire acquire = mutex->lock(owner, std::move(cancel));
  // The lock lives in this coroutine's frame, so the mutex stays taken across the wait below and
  // is given up when the coroutine ends.
  AsyncMutex::Lock lock = co_await acquire;
  order->append(owner->name());
  co_await release->wait();
}

// Waits for the mutex and records how the wait ended.
QCoro::Task<void> tryLock(AsyncMutex* mutex, TaskTag::Ptr owner, QString* outcome,
                          std::optional<CancellationSignal> cancel = std::nullopt) {
  try {
    AsyncMutex::Acquire acquire = mutex->lock(owner, std::move(cancel));
    // Given up at the end of the try block, so a successful attempt does not hold up the next
    // waiter.
    AsyncMutex::Lock lock = co_await acquire;
    *outcome = QStringLiteral("held");
  } catch (const StateError& error) {
    *outcome = QString::fromStdString(error.what());
  } catch (const CancelledError&) {
    *outcome = QStringLiteral("cancelled");
  }
}

class AsyncMutexTest : public ::testing::Test {
 protected:
  QObject context_;
  AsyncMutex mutex_{QStringLiteral("the test lock"), &context_};
  std::shared_ptr<Completion> release_ = Completion::create();
  QStringList order_;
};

TEST_F(AsyncMutexTest, ServesWaitersInArrivalOrderAndKnowsTheHolder) {
  auto first = TaskTag::make(QStringLiteral("first"), nullptr);
  auto second = TaskTag::make(QStringLiteral("second"), nullptr);
  auto third = TaskTag::make(QStringLiteral("third"), nullptr);
  // Takes the free mutex at once and suspends on the completion; the two calls after it queue
  // behind it.
  auto a = holdUntil(&mutex_, first, release_, &order_);
  auto b = holdUntil(&mutex_, second, release_, &order_);
  auto c = holdUntil(&mutex_, third, release_, &order_);
  EXPECT_EQ(mutex_.holder(), first);
  // One set is enough for all three: the later holders find the completion already set when their
  // turn comes.
  release_->set();
  test::runTask(std::move(a));
  test::runTask(std::move(b));
  test::runTask(std::move(c));
  EXPECT_EQ(order_, (QStringList{"first", "second", "third"}));
  EXPECT_FALSE(mutex_.held());
}

TEST_F(AsyncMutexTest, AWaiterInsideTheHolderFailsAtOnceNamingBoth) {
  auto command = TaskTag::make(QStringLiteral("command \"connect\""), nullptr);
  auto step = TaskTag::make(QStringLiteral("its start step"), command);
  auto other = TaskTag::make(QStringLiteral("another command"), nullptr);
  auto holder = holdUntil(&mutex_, command, release_, &order_);

  struct Case {
    TaskTag::Ptr owner;
    QString outcome;
  };
  // The step has the command as its parent, so the command would wait for its step and the step
  // for the command's lock, for ever. A holder among the waiter's ancestors is therefore refused
  // like the waiter itself.
  Case cases[] = {
      {command, QStringLiteral("command \"connect\" cannot wait for command \"connect\" (the test lock)")},
      {step, QStringLiteral("its start step cannot wait for command \"connect\" (the test lock)")},
  };
  for (auto& c : cases) {
    QString outcome;
    auto attempt = tryLock(&mutex_, c.owner, &outcome);
    // Failed before any suspension: the outcome is there without running the event loop.
    EXPECT_TRUE(outcome.startsWith(c.outcome)) << outcome.toStdString();
    test::runTask(std::move(attempt));
  }
  // Unrelated work still waits its turn.
  QString outcome;
  auto unrelated = tryLock(&mutex_, other, &outcome);
  // Empty means still queued: neither refused nor served while the command holds the mutex.
  EXPECT_TRUE(outcome.isEmpty());
  release_->set();
  test::runTask(std::move(holder));
  test::runTask(std::move(unrelated));
  EXPECT_EQ(outcome, QStringLiteral("held"));
}

TEST_F(AsyncMutexTest, ACancelledWaiterIsWithdrawnAndTheNextOneServed) {
  CancellationSignal signal;
  auto holder = holdUntil(&mutex_, TaskTag::make(QStringLiteral("holder"), nullptr), release_, &order_);
  QString cancelled;
  QString served;
  // The signal is passed by value, yet cancelling the test's own copy below reaches this waiter.
  auto withdrawn = tryLock(&mutex_, TaskTag::make(QStringLiteral("withdrawn"), nullptr), &cancelled, signal);
  auto next = holdUntil(&mutex_, TaskTag::make(QStringLiteral("next"), nullptr), release_, &order_);
  signal.cancel();
  test::runTask(std::move(withdrawn));
  EXPECT_EQ(cancelled, QStringLiteral("cancelled"));
  release_->set();
  test::runTask(std::move(holder));
  test::runTask(std::move(next));
  EXPECT_EQ(order_, (QStringList{"holder", "next"}));

  // A signal set before the wait fails it without queueing.
  QString late;
  test::runTask(tryLock(&mutex_, TaskTag::make(QStringLiteral("late"), nullptr), &late, signal));
  EXPECT_EQ(late, QStringLiteral("cancelled"));
  EXPECT_FALSE(mutex_.held());
}

TEST_F(AsyncMutexTest, AWaitLongerThanTheLimitFailsNamingWaiterAndHolder) {
  // The limit is static, so it outlasts this test's mutex; it is put back before the checks, or
  // later tests would run with 20 ms.
  const auto limit = AsyncMutex::waitLimit();
  AsyncMutex::setWaitLimit(std::chrono::milliseconds(20));
  auto holder = holdUntil(&mutex_, TaskTag::make(QStringLiteral("a stuck holder"), nullptr), release_, &order_);
  QString outcome;
  test::runTask(tryLock(&mutex_, TaskTag::make(QStringLiteral("a patient waiter"), nullptr), &outcome));
  AsyncMutex::setWaitLimit(limit);
  EXPECT_EQ(outcome, QStringLiteral("a patient waiter waited more than 20 ms for a stuck holder (the test lock)"));
  release_->set();
  test::runTask(std::move(holder));
  EXPECT_FALSE(mutex_.held());
}

}  // namespace
}  // namespace tovik
