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
#include "support/non_sql_waits.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using namespace std::chrono_literals;
using test::runTask;

QCoro::Task<bool> waitAs(std::function<QCoro::Task<void>()> wait, TaskTag::Ptr body) {
  QCoro::Task<void> waiting = wait();
  co_await std::move(waiting);
  co_return TaskTag::current() == body;
}

// Runs `wait` as the task "body" and reports whether the body is still itself afterwards.
QCoro::Task<bool> stillItself(std::function<QCoro::Task<void>()> wait) {
  const TaskTag::Ptr body = TaskTag::make(QStringLiteral("body"), nullptr);
  QCoro::Task<bool> running = startAs(body, [wait, body] { return waitAs(wait, body); });
  const bool same = co_await std::move(running);
  co_return same;
}

TEST(TaskTag, EveryWaitResumesTheTaskItInterrupted) {
  for (const auto& [name, wait] : test::waits::everyNonSqlWait()) {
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
