/*
 * Suspends a coroutine on a single-shot timer, or until its context is destroyed if that comes
 * first. Both paths meet in settle, and the callbacks share the state, so a late timer still finds
 * it after the coroutine has gone on.
 */
#include "core/async/delay.h"

#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "core/async/cancellation_signal.h"
#include "core/async/task_tag.h"

namespace tovik {

namespace {

struct DelayState {
  bool settled = false;
  bool cancelled = false;
  std::coroutine_handle<> waiter;
  TaskTag::Ptr resumeTag;
  QMetaObject::Connection contextGone;

  void settle(bool byCancel) {
    // With a wait of 1000 ms and a context destroyed after 300, the cancel settles first and the
    // timer returns here at 1000.
    if (settled) return;
    settled = true;
    cancelled = byCancel;
    QObject::disconnect(contextGone);
    TaskTag::Scope scope(resumeTag);
    std::exchange(waiter, {}).resume();
  }
};

struct DelayAwaiter {
  std::chrono::milliseconds wait;
  QPointer<QObject> context;
  bool hasContext = false;
  std::shared_ptr<DelayState> state = std::make_shared<DelayState>();

  // Even a wait of zero goes through the event loop.
  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> handle) {
    state->waiter = handle;
    state->resumeTag = TaskTag::current();
    auto shared = state;
    if (hasContext) {
      // A null or already destroyed context also fails from the event loop, so the coroutine is
      // never resumed while it is still suspending.
      if (!context) {
        QTimer::singleShot(0, [shared] { shared->settle(true); });
        return;
      }
      state->contextGone = QObject::connect(context.data(), &QObject::destroyed, [shared] {
        // Resumed from the event loop, not from inside the context's destructor.
        QTimer::singleShot(0, [shared] { shared->settle(true); });
      });
    }
    QTimer::singleShot(wait, [shared] { shared->settle(false); });
  }

  void await_resume() const {
    if (state->cancelled) throw CancelledError();
  }
};

}  // namespace

QCoro::Task<void> delay(std::chrono::milliseconds wait) {
  DelayAwaiter awaiter{wait, nullptr, false};
  co_await awaiter;
}

QCoro::Task<void> delay(QObject* context, std::chrono::milliseconds wait) {
  DelayAwaiter awaiter{wait, context, true};
  co_await awaiter;
}

}  // namespace tovik
