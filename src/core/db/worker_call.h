#pragma once

// Awaiting a job on the database worker: the job runs on the worker thread and the awaiting
// coroutine resumes on the thread of the context object, with the job's result or its failure,
// under the task tag that was current when it suspended. A CancellationSignal withdraws the job
// while it is still queued: it then never runs and the awaiting coroutine fails with
// CancelledError; a job that has started runs to its end.

#include <QObject>
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/async/cancellation_signal.h"
#include "core/async/task_tag.h"
#include "core/db/sql_worker.h"
#include "core/errors/errors.h"

namespace tovik {

template <typename T>
class WorkerCall {
 public:
  WorkerCall(SqlWorker& worker, QObject* context, std::function<T()> job,
             std::optional<CancellationSignal> cancel = std::nullopt)
      : worker_(worker), context_(context), cancel_(std::move(cancel)), state_(std::make_shared<State>()) {
    state_->job = std::move(job);
  }

  bool await_ready() {
    if (cancel_ && cancel_->isCancelled()) {
      state_->error = std::make_exception_ptr(CancelledError());
      return true;
    }
    return false;
  }

  bool await_suspend(std::coroutine_handle<> waiter) {
    state_->waiter = waiter;
    state_->resumeTag = TaskTag::current();
    state_->context = context_;
    auto state = state_;
    const bool posted = worker_.post([state] {
      int queued = kQueued;
      if (!state->phase.compare_exchange_strong(queued, kRunning)) return;  // withdrawn
      try {
        if constexpr (std::is_void_v<T>) {
          state->job();
        } else {
          state->value.emplace(state->job());
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      state->job = nullptr;
      resume(state);
    });
    if (!posted) {
      state_->error = std::make_exception_ptr(StateError("The database is closed"));
      return false;
    }
    if (cancel_) {
      std::weak_ptr<State> weak = state_;
      subscription_ = cancel_->subscribe([weak] {
        auto state = weak.lock();
        int queued = kQueued;
        if (!state || !state->phase.compare_exchange_strong(queued, kWithdrawn)) return;
        state->error = std::make_exception_ptr(CancelledError());
        resume(state);
      });
    }
    return true;
  }

  T await_resume() {
    if (cancel_) cancel_->unsubscribe(subscription_);
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  static constexpr int kQueued = 0;
  static constexpr int kRunning = 1;
  static constexpr int kWithdrawn = 2;

  struct Empty {};
  struct State {
    std::function<T()> job;
    std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
    std::exception_ptr error;
    std::atomic<int> phase{kQueued};
    std::coroutine_handle<> waiter;
    TaskTag::Ptr resumeTag;
    QObject* context = nullptr;
  };

  static void resume(const std::shared_ptr<State>& state) {
    QMetaObject::invokeMethod(
        state->context,
        [state] {
          TaskTag::Scope scope(state->resumeTag);
          state->waiter.resume();
        },
        Qt::QueuedConnection);
  }

  SqlWorker& worker_;
  QObject* context_;
  std::optional<CancellationSignal> cancel_;
  CancellationSignal::Subscription subscription_ = 0;
  std::shared_ptr<State> state_;
};

}  // namespace tovik
