#pragma once

// One of each kind of wait that is not a database call, for tests of what a coroutine is when it
// resumes: a pool job, a delay, a completion set by a timer, a race against a cancellation signal
// and a future of QCoro's own carried by `carryTag`.

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <qcorotask.h>

#include "core/async/cancellable.h"
#include "core/async/carry_tag.h"
#include "core/async/completion.h"
#include "core/async/delay.h"
#include "core/async/run_in_pool.h"

namespace tovik::test::waits {

inline QCoro::Task<void> poolJob() {
  co_await runInPool([] { return 1; });
}
inline QCoro::Task<void> shortDelay() { co_await delay(std::chrono::milliseconds(2)); }
inline QCoro::Task<void> completionSetLater() {
  auto done = Completion::create();
  QTimer::singleShot(1, [done] { done->set(); });
  co_await done->wait();
}
inline QCoro::Task<void> raceAgainstSignal() {
  CancellationSignal never;
  QCoro::Task<void> waited = shortDelay();
  co_await firstOf(std::move(waited), never);
}
inline QCoro::Task<int> futureResult(QFuture<int> future) {
  const int value = co_await future;
  co_return value;
}
// The future gives 3 once the event loop turns.
inline QCoro::Task<int> carriedFuture() {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  QTimer::singleShot(1, [promise] {
    promise->addResult(3);
    promise->finish();
  });
  QCoro::Task<int> finished = futureResult(promise->future());
  const int value = co_await carryTag(std::move(finished));
  co_return value;
}
inline QCoro::Task<void> carriedFutureOfThree() {
  QCoro::Task<int> carried = carriedFuture();
  const int value = co_await std::move(carried);
  if (value != 3) throw std::logic_error("the carried future lost its value");
}

struct NamedWait {
  const char* what;
  std::function<QCoro::Task<void>()> wait;
};
// Every kind, named for test messages.
inline std::vector<NamedWait> everyNonSqlWait() {
  return {{"a pool job", poolJob},
          {"a delay", shortDelay},
          {"a completion set by a timer", completionSetLater},
          {"a race against a cancellation signal", raceAgainstSignal},
          {"a future awaited through carryTag", carriedFutureOfThree}};
}

}  // namespace tovik::test::waits
