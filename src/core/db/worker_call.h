#pragma once

// Awaiting a job on the database worker: the job runs on the worker thread and the awaiting
// coroutine resumes on the thread of the context object, with the job's result or its failure.

#include <QObject>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/db/sql_worker.h"
#include "core/errors/errors.h"

namespace tovik {

template <typename T>
class WorkerCall {
 public:
  WorkerCall(SqlWorker& worker, QObject* context, std::function<T()> job)
      : worker_(worker), context_(context), state_(std::make_shared<State>()) {
    state_->job = std::move(job);
  }

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> waiter) {
    auto state = state_;
    QObject* context = context_;
    const bool posted = worker_.post([state, context, waiter] {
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
      QMetaObject::invokeMethod(
          context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    });
    if (!posted) {
      state_->error = std::make_exception_ptr(StateError("The database is closed"));
      return false;
    }
    return true;
  }

  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  struct Empty {};
  struct State {
    std::function<T()> job;
    std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
    std::exception_ptr error;
  };

  SqlWorker& worker_;
  QObject* context_;
  std::shared_ptr<State> state_;
};

}  // namespace tovik
