#pragma once

// The one way for application logic to leave the UI thread: runInPool runs a blocking job on a
// worker pool and resumes the awaiting coroutine on the UI thread with the job's value, or
// raises the job's failure there with its own type and text. The failure travels as a value
// (Qt's own futures wrap any exception that is not a QException and lose its text).
//
// Short jobs (file writes, small reads, process queries) and long blocking jobs (waiting for a
// process, an elevation prompt, a keyring lookup) use separate pools, so a prompt that waits
// two minutes for the user cannot hold up a settings write.
//
// With a context object the coroutine resumes only while that object lives: when the object is
// destroyed first, the wait ends at once with CancelledError instead of leaving the coroutine
// suspended for ever. The job itself still runs to its end; it must not touch the context.
//
// The job is taken by value and kept in a named local here, so a caller may write the lambda
// right inside the co_await expression. The coroutine resumes under the task tag it had when it
// started waiting (task_tag.h), so a transaction body that waits for a job is still inside its
// transaction afterwards.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "core/async/cancellation_signal.h"
#include "core/async/task_tag.h"
#include "core/errors/errors.h"

class QThreadPool;

namespace tovik {

enum class PoolKind {
  shortJobs,     // file work and quick queries
  blockingJobs,  // jobs that wait on something outside: processes, prompts, the keyring
  serverLists,   // the lists of every server, built one at a time on one thread, so that the
                 // heap they churn through after each change is one worker's, not every worker's
};

// The process-wide pool of that kind (created at first use, never destroyed: a job that waits
// on a prompt must not hold up the exit of the process).
QThreadPool& workerPool(PoolKind kind);

namespace async_detail {

bool hasApplication();
// Posts `resume` to the UI thread (the application object's thread).
void postToUiThread(std::function<void()> resume);

template <typename T>
struct PoolCall {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  // Written by the pool thread before it posts; read on the UI thread after the post arrives.
  std::optional<Stored> value;
  std::exception_ptr error;
  // UI thread only.
  bool settled = false;
  bool cancelled = false;
  std::coroutine_handle<> waiter;
  TaskTag::Ptr waiterTag;  // current when the coroutine suspended; current again when it resumes
  QPointer<QObject> context;
  bool hasContext = false;
  QMetaObject::Connection contextGone;

  void settle(bool byCancel) {
    if (settled) return;
    settled = true;
    // A context destroyed while the result was on its way still ends the wait as cancelled.
    cancelled = byCancel || (hasContext && !context);
    QObject::disconnect(contextGone);
    if (!waiter) return;
    TaskTag::Scope scope(std::move(waiterTag));
    std::exchange(waiter, {}).resume();
  }
};

void startInPool(PoolKind kind, std::function<void()> work);

template <typename T, typename Job>
struct PoolAwaiter {
  std::shared_ptr<PoolCall<T>> call;
  Job job;
  PoolKind kind;

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> handle) {
    if (!hasApplication()) {
      call->error = std::make_exception_ptr(StateError("Background job needs a running application"));
      return false;
    }
    call->waiter = handle;
    call->waiterTag = TaskTag::current();
    if (call->hasContext) {
      if (!call->context) {
        // Gone before the job could start: end as cancelled, from the event loop.
        auto state = call;
        postToUiThread([state] { state->settle(true); });
        return true;
      }
      auto state = call;
      call->contextGone = QObject::connect(call->context.data(), &QObject::destroyed, [state] {
        // Resume from the event loop, not from inside the context's destructor.
        postToUiThread([state] { state->settle(true); });
      });
    }
    auto state = call;
    startInPool(kind, [state, work = std::move(job)]() mutable {
      try {
        if constexpr (std::is_void_v<T>) {
          work();
          state->value.emplace(true);
        } else {
          state->value.emplace(work());
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      postToUiThread([state] { state->settle(false); });
    });
    return true;
  }

  T await_resume() {
    if (call->cancelled) throw CancelledError();
    if (call->error) std::rethrow_exception(call->error);
    if constexpr (!std::is_void_v<T>) return std::move(*call->value);
  }
};

}  // namespace async_detail

template <typename Job>
using PoolJobResult = std::invoke_result_t<std::decay_t<Job>&>;

// Runs job() on the pool of the given kind; the awaiting coroutine resumes on the UI thread.
template <typename Job>
QCoro::Task<PoolJobResult<Job>> runInPool(Job job, PoolKind kind = PoolKind::shortJobs) {
  using T = PoolJobResult<Job>;
  async_detail::PoolAwaiter<T, std::decay_t<Job>> awaiter{std::make_shared<async_detail::PoolCall<T>>(), std::move(job),
                                                          kind};
  if constexpr (std::is_void_v<T>) {
    co_await awaiter;
  } else {
    T value = co_await awaiter;
    co_return value;
  }
}

// The same, bound to a context object: ends with CancelledError when the context is destroyed
// before the job's result arrives (or before the job starts).
template <typename Job>
QCoro::Task<PoolJobResult<Job>> runInPool(QObject* context, Job job, PoolKind kind = PoolKind::shortJobs) {
  using T = PoolJobResult<Job>;
  auto call = std::make_shared<async_detail::PoolCall<T>>();
  call->context = context;
  call->hasContext = true;
  async_detail::PoolAwaiter<T, std::decay_t<Job>> awaiter{std::move(call), std::move(job), kind};
  if constexpr (std::is_void_v<T>) {
    co_await awaiter;
  } else {
    T value = co_await awaiter;
    co_return value;
  }
}

}  // namespace tovik
