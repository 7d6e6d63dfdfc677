#include "core/async/run_in_pool.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/async/cancellable.h"
#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

// A flag a pool job can wait on without holding up the UI thread's event loop.
struct Gate {
  std::atomic<bool> open{false};
  void waitOpen() const {
    while (!open.load()) QThread::msleep(1);
  }
};

TEST(RunInPool, ReturnsTheValueOnTheUiThreadAndTheFailureAsItself) {
  QThread* const ui = QThread::currentThread();
  auto job = []() -> QCoro::Task<std::pair<std::string, bool>> {
    QThread* ranOn = nullptr;
    std::string text = co_await runInPool([&ranOn] {
      ranOn = QThread::currentThread();
      return std::string("done");
    });
    co_return std::make_pair(text, ranOn != QThread::currentThread());
  };
  const auto [text, offThread] = runTask(job());
  EXPECT_EQ(text, "done");
  EXPECT_TRUE(offThread);
  EXPECT_EQ(QThread::currentThread(), ui);

  auto failing = []() -> QCoro::Task<void> {
    co_await runInPool([] { throw FileSystemError("Cannot write file", "/x", "Disk full"); }, PoolKind::blockingJobs);
  };
  try {
    runTask(failing());
    FAIL() << "no failure";
  } catch (const FileSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot write file: Disk full: /x");
  }
}

// Jobs that wait on something outside fill their own pool, never the one file writes use.
TEST(RunInPool, LongBlockingJobsLeaveShortJobsFree) {
  auto gate = std::make_shared<Gate>();
  auto blockers = std::make_shared<std::atomic<int>>(0);
  std::vector<QCoro::Task<void>> waits;
  const int threads =
      std::max(workerPool(PoolKind::blockingJobs).maxThreadCount(), workerPool(PoolKind::shortJobs).maxThreadCount());
  for (int i = 0; i < threads; ++i) {
    waits.push_back(runInPool(
        [gate, blockers] {
          ++*blockers;
          gate->waitOpen();
        },
        PoolKind::blockingJobs));
  }
  EXPECT_EQ(runTask(runInPool([] { return 7; })), 7);
  gate->open = true;
  for (auto& wait : waits) runTask(std::move(wait));
  EXPECT_EQ(blockers->load(), threads);
}

TEST(RunInPool, ContextDestroyedMidWaitEndsTheTaskAsCancelled) {
  auto gate = std::make_shared<Gate>();
  auto* context = new QObject();
  auto reached = std::make_shared<bool>(false);
  auto task = [](QObject* owner, std::shared_ptr<Gate> g, std::shared_ptr<bool> after) -> QCoro::Task<int> {
    const int value = co_await runInPool(owner, [g] {
      g->waitOpen();
      return 1;
    });
    *after = true;  // never reached: the owner is gone
    co_return value;
  };
  QTimer::singleShot(0, [context] { delete context; });
  EXPECT_THROW(runTask(task(context, gate, reached)), CancelledError);
  EXPECT_FALSE(*reached);
  // The job itself still ends; its late result is dropped without touching the ended task.
  gate->open = true;
  workerPool(PoolKind::shortJobs).waitForDone();
  QCoreApplication::processEvents();
}

TEST(RunInPool, ContextThatOutlivesTheJobGetsTheValue) {
  QObject context;
  EXPECT_EQ(runTask(runInPool(&context, [] { return std::string("kept"); })), "kept");
}

// Any wait, not only a pool job, can be bound to its owner.
TEST(CancelledWhenDestroyed, AWaitOnADestroyedOwnerEndsAsCancelled) {
  auto never = Completion::create();
  auto* owner = new QObject();
  const CancellationSignal signal = cancelledWhenDestroyed(owner);
  QTimer::singleShot(0, [owner] { delete owner; });
  EXPECT_THROW(runTask(firstOf(never->wait(), signal)), CancelledError);
  EXPECT_TRUE(cancelledWhenDestroyed(nullptr).isCancelled());
}

// Shapes the build compiler must get right under AddressSanitizer: a lambda that captures by
// value and a conditional, both written inside the co_await expression, and conditionals in
// co_return.
QCoro::Task<std::string> echo(std::string text) { co_return text; }

QCoro::Task<std::string> naturalShapes(bool first) {
  const std::string prefix(64, 'p');  // longer than the small-string buffer: lives on the heap
  std::string captured = co_await runInPool([prefix] { return prefix + "|lambda"; });
  std::string chosen = co_await (first ? echo(prefix + "|first") : echo(prefix + "|second"));
  std::string braced = co_await echo(std::string{prefix + "|braced"});
  co_return first ? captured + chosen + braced : std::string("other") + chosen;
}

TEST(CoroutineShapes, ValueCapturingLambdaAndConditionalsInsideCoAwait) {
  const std::string prefix(64, 'p');
  EXPECT_EQ(runTask(naturalShapes(true)), prefix + "|lambda" + prefix + "|first" + prefix + "|braced");
  EXPECT_EQ(runTask(naturalShapes(false)), "other" + prefix + "|second");
}

TEST(RunTask, EndsANeverEndingTaskWithAMessage) {
  auto never = Completion::create();
  try {
    test::runTask(never->wait(), std::chrono::milliseconds(50));
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("did not end within 50 ms"), std::string::npos) << e.what();
  }
  never->set();  // the abandoned task may still end later without harm
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tovik
