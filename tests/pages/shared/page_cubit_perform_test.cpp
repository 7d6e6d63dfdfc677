// The shape every screen holder builds on: perform's pending keys, its silence on cancellation,
// its toasts, and what a close (or the holder's end) does to a running action.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "core/async/completion.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "pages/shared/page_cubit.h"
#include "service/shared/failure/app_failure_message.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"

namespace tovik {
namespace {

using test::RecordingPageUi;
using test::settle;

// Drives perform and guard of PageCubit through a small holder whose work stops at a gate that the
// test opens. save() claims its keys, runs the work and yields true only if the work reached its
// end. A failure thrown after the gate ends in a toast on the recording UI or in the caller's
// callback, while a cancellation just yields false. The work reads the failure after the wait, so
// a test sets it before opening the gate. An opened gate stays open, and later saves run straight
// through.
struct SaveState {
  PendingKeys pending;
  int saved = 0;
  // Publishing skips a state equal to the current one, so the comparison must include pending, or
  // a change of keys alone would go unnoticed.
  bool operator==(const SaveState&) const = default;
};

// A holder whose one action waits on a gate, then fails as told or counts a save.
class SaveCubit : public PageCubit<SaveState> {
 public:
  explicit SaveCubit(PageUi& ui) : PageCubit(SaveState{}, ui) {}

  // Shared, so a test can keep the gate and open it after the holder is gone.
  std::shared_ptr<Completion> gate = Completion::create();
  std::exception_ptr failure;
  int started = 0;
  bool resumedAfterWait = false;

  QCoro::Task<bool> save(PendingKeys keys = {QStringLiteral("save")}, OnError onError = {}) {
    return perform(
        std::move(keys),
        [this]() -> QCoro::Task<void> {
          ++started;
          // A close ends this wait with CancelledError, which leaves the work before the next line
          // can touch the holder.
          co_await guard(gate->wait());
          resumedAfterWait = true;
          if (failure) std::rethrow_exception(failure);
          update([](SaveState& s) { ++s.saved; });
        },
        QStringLiteral("Save failed"), std::move(onError));
  }
};

class PerformTest : public ::testing::Test {
 protected:
  RecordingPageUi ui;
};

TEST_F(PerformTest, APendingKeySkipsASecondActionUntilTheFirstEnds) {
  SaveCubit cubit(ui);
  // A QCoro task runs from the call up to its first suspension, so the key is already claimed when
  // save() returns.
  QCoro::Task<bool> first = cubit.save();
  EXPECT_TRUE(cubit.isPending(QStringLiteral("save")));

  // Any shared key skips the whole action; its work never starts.
  EXPECT_FALSE(test::runTask(cubit.save({QStringLiteral("other"), QStringLiteral("save")})));
  EXPECT_EQ(cubit.started, 1);
  EXPECT_FALSE(cubit.isPending(QStringLiteral("other")));

  cubit.gate->set();
  EXPECT_TRUE(test::runTask(std::move(first)));
  EXPECT_TRUE(cubit.state().pending.isEmpty());
  EXPECT_EQ(cubit.state().saved, 1);

  // Once it ended the key is free again.
  EXPECT_TRUE(test::runTask(cubit.save()));
  EXPECT_EQ(cubit.started, 2);
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(PerformTest, FailuresBecomeTheirToastAndCancellationsStaySilent) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    bool toasted;
  };
  // Three different error types count as cancellation. The AppFailure row is silent because of
  // "cancelled", although its category is conflict.
  const Case cases[] = {
      {"cancelled wait", std::make_exception_ptr(CancelledError()), false},
      {"cancelled failure", std::make_exception_ptr(AppFailure(FailureCategory::conflict, "cancelled")), false},
      {"cancelled download", std::make_exception_ptr(HttpClientError(HttpClientErrorKind::cancel)), false},
      {"storage failure", std::make_exception_ptr(AppFailure(FailureCategory::storage, "diskFull", "no space left")),
       true},
      {"state error", std::make_exception_ptr(StateError("queue refused the job")), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder for each case keeps an earlier toast out of the later checks.
    RecordingPageUi port;
    SaveCubit cubit(port);
    cubit.failure = c.failure;
    cubit.gate->set();
    EXPECT_FALSE(test::runTask(cubit.save()));
    EXPECT_TRUE(cubit.state().pending.isEmpty());  // the key is released either way
    if (!c.toasted) {
      EXPECT_TRUE(port.calls.empty());
      continue;
    }
    // The expected text comes from the same helper, so only its opening words are fixed here.
    const QString expected = appFailureMessage(port.texts(), c.failure, QStringLiteral("Save failed"));
    EXPECT_EQ(port.toasts(), QStringList{expected});
    EXPECT_TRUE(expected.startsWith(QStringLiteral("Save failed"))) << expected.toStdString();
  }
}

TEST_F(PerformTest, OnErrorTakesTheFailureInsteadOfTheToastButNotACancellation) {
  SaveCubit cubit(ui);
  cubit.gate->set();
  std::vector<std::exception_ptr> taken;
  auto take = [&taken](std::exception_ptr error) { taken.push_back(error); };

  cubit.failure = std::make_exception_ptr(StateError("bad"));
  EXPECT_FALSE(test::runTask(cubit.save({QStringLiteral("save")}, take)));
  cubit.failure = std::make_exception_ptr(CancelledError());
  EXPECT_FALSE(test::runTask(cubit.save({QStringLiteral("save")}, take)));

  // Two runs leave one entry: the StateError. The cancellation reached neither the callback nor
  // the UI.
  EXPECT_EQ(taken.size(), 1u);
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(PerformTest, ACloseDuringTheWorkEndsItAndPublishesNothingAfter) {
  SaveCubit cubit(ui);
  cubit.failure = std::make_exception_ptr(StateError("would have been a toast"));
  QCoro::Task<bool> running = cubit.save();
  // Created after save() has claimed its key, so that change is not counted. The zero below
  // therefore means that even the release of the key is not published.
  QSignalSpy changes(&cubit, &PageCubitBase::stateChanged);

  test::runTask(cubit.close());
  // The action ends at the close, not when its wait would have finished.
  EXPECT_FALSE(test::runTask(std::move(running)));
  EXPECT_FALSE(cubit.resumedAfterWait);
  cubit.gate->set();
  // Gives a wrongly resumed action its chance to run; without it the checks below could pass too
  // early.
  settle();
  EXPECT_FALSE(cubit.resumedAfterWait);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(ui.calls.empty());
  // A new action on a closed holder does not start.
  EXPECT_FALSE(test::runTask(cubit.save()));
  EXPECT_EQ(cubit.started, 1);
}

TEST_F(PerformTest, AHolderDestroyedDuringTheWorkIsNeverTouchedAgain) {
  auto cubit = std::make_unique<SaveCubit>(ui);
  auto gate = cubit->gate;
  // Stays empty until the task ends, which tells an action that never finished from one that
  // returned false.
  auto done = std::make_shared<std::optional<bool>>();
  // The lambda captures nothing: parameters live in the coroutine's frame, while captures would
  // die with the lambda object.
  auto drive = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
    *out = co_await std::move(task);
  };
  QCoro::Task<void> driver = drive(cubit->save(), done);
  cubit.reset();
  // Opened only after the holder is destroyed, so work still waiting on the gate would resume with
  // a dangling this.
  gate->set();
  settle();
  ASSERT_TRUE(done->has_value());
  EXPECT_FALSE(**done);
  EXPECT_TRUE(ui.calls.empty());
}

TEST_F(PerformTest, GuardEndsAWaitAtTheCloseAndPassesResultsWhileOpen) {
  SaveCubit cubit(ui);
  auto gate = Completion::create();
  auto answer = [](std::shared_ptr<Completion> g) -> QCoro::Task<int> {
    co_await g->wait();
    co_return 7;
  };
  gate->set();
  EXPECT_EQ(test::runTask(cubit.guard(answer(gate))), 7);

  auto held = Completion::create();
  QCoro::Task<int> waiting = cubit.guard(answer(held));
  test::runTask(cubit.close());
  // The waiter gets CancelledError while the inner task is still suspended on its own gate, which
  // opens only below.
  EXPECT_THROW(test::runTask(std::move(waiting)), CancelledError);
  EXPECT_TRUE(cubit.closingSignal().isCancelled());
  held->set();  // the task runs on to its end; its late result is dropped
  settle();
}

}  // namespace
}  // namespace tovik
