// Every wait of the async helpers resumes its coroutine as the task it was, and a delay bound to
// a context ends as cancelled when the context goes first.
#include "core/async/task_tag.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

#include "core/async/cancellable.h"
#include "core/async/carry_tag.h"
#include "core/async/completion.h"
#include "core/async/delay.h"
#include "core/async/run_in_pool.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using namespace std::chrono_literals;
using test::runTask;

QCoro::Task<void> poolJob() { co_await runInPool([] { return 0; }); }
QCoro::Task<void> shortDelay() { co_await delay(2ms); }
QCoro::Task<void> completion() {
  auto done = Completion::create();
  QTimer::singleShot(1, [done] { done->set(); });
  co_await done->wait();
}
QCoro::Task<void> race() {
  CancellationSignal never;
  QCoro::Task<void> waited = shortDelay();
  co_await firstOf(std::move(waited), never);
}
QCoro::Task<int> futureValue(QFuture<int> future) {
  const int value = co_await future;
  co_return value;
}
QCoro::Task<void> carriedFuture() {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  QTimer::singleShot(1, [promise] {
    promise->addResult(3);
    promise->finish();
  });
  QCoro::Task<int> waiting = futureValue(promise->future());
  EXPECT_EQ(co_await carryTag(std::move(waiting)), 3);
}

QCoro::Task<bool> waitAs(QCoro::Task<void> (*wait)(), TaskTag::Ptr body) {
  co_await wait();
  co_return TaskTag::current() == body;
}

// Runs `wait` as the task "body" and reports whether the body is still itself afterwards.
QCoro::Task<bool> stillItself(QCoro::Task<void> (*wait)()) {
  const TaskTag::Ptr body = TaskTag::make(QStringLiteral("body"), nullptr);
  QCoro::Task<bool> running = startAs(body, [wait, body] { return waitAs(wait, body); });
  const bool same = co_await std::move(running);
  co_return same;
}

TEST(TaskTag, EveryWaitResumesTheTaskItInterrupted) {
  const std::pair<const char*, QCoro::Task<void> (*)()> waits[] = {
      {"pool job", poolJob}, {"delay", shortDelay},           {"completion", completion},
      {"race", race},        {"carried future", carriedFuture},
  };
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(runTask(stillItself(wait)));
    // The event loop itself runs untagged again afterwards.
    EXPECT_EQ(TaskTag::current(), nullptr);
  }
}

TEST(Delay, AContextDestroyedMidWaitEndsTheDelayAsCancelled) {
  auto context = std::make_unique<QObject>();
  QCoro::Task<void> waiting = delay(context.get(), 10s);
  QTimer::singleShot(1, [&context] { context.reset(); });
  EXPECT_THROW(runTask(std::move(waiting)), CancelledError);
  // A context that outlives the delay lets it end normally.
  QObject kept;
  EXPECT_NO_THROW(runTask(delay(&kept, 1ms)));
}

}  // namespace
}  // namespace tovik
