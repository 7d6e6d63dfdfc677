#pragma once

// The answer of a dialog, awaited by the coroutine that opened it. The answer is handed over
// on the next turn of the event loop, so the waiting code never runs inside the dialog's own
// event handling or destruction.

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariant>
#include <coroutine>
#include <memory>
#include <optional>

#include "core/async/task_tag.h"

namespace tovik {

class DialogResult : public std::enable_shared_from_this<DialogResult> {
 public:
  // The first call sets the answer (none for a dismissal); later calls are ignored.
  void complete(std::optional<QVariant> value) {
    if (done_) return;
    done_ = true;
    value_ = std::move(value);
    if (waiter_) {
      auto waiter = std::exchange(waiter_, {});
      auto self = shared_from_this();
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, waiter] {
            // The opener goes on as the task it was when it started waiting.
            TaskTag::Scope scope(std::exchange(self->waiterTag_, nullptr));
            waiter.resume();
          },
          Qt::QueuedConnection);
    }
  }

  bool isDone() const { return done_; }
  const std::optional<QVariant>& value() const { return value_; }

  struct Awaiter {
    std::shared_ptr<DialogResult> state;
    bool await_ready() const noexcept { return state->done_; }
    void await_suspend(std::coroutine_handle<> handle) noexcept {
      state->waiter_ = handle;
      state->waiterTag_ = TaskTag::current();
    }
    std::optional<QVariant> await_resume() const { return state->value_; }
  };

  Awaiter wait() { return Awaiter{shared_from_this()}; }

 private:
  bool done_ = false;
  std::optional<QVariant> value_;
  std::coroutine_handle<> waiter_;
  TaskTag::Ptr waiterTag_;
};

}  // namespace tovik
