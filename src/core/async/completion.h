#pragma once

// A one-shot completion that coroutines can await. Once set it stays set; waiters are resumed
// from the event loop. Hold it through std::shared_ptr when it must outlive its owner: a
// waiter keeps the completion alive while it waits.

#include <coroutine>
#include <memory>
#include <vector>

#include <QCoroTask>

#include "core/async/task_tag.h"

namespace tovik {

class Completion : public std::enable_shared_from_this<Completion> {
 public:
  static std::shared_ptr<Completion> create() { return std::make_shared<Completion>(); }
  static std::shared_ptr<Completion> completed();

  bool isSet() const { return set_; }

  // Marks the completion as set and resumes every waiter. Later calls do nothing.
  void set();

  // A task that completes once the completion is set (at once when it already is).
  QCoro::Task<void> wait();

 private:
  struct Awaiter {
    std::shared_ptr<Completion> completion;
    bool await_ready() const noexcept { return completion->set_; }
    void await_suspend(std::coroutine_handle<> handle) { completion->waiters_.push_back({handle, TaskTag::current()}); }
    void await_resume() const noexcept {}
  };

  bool set_ = false;
  struct Waiter {
    std::coroutine_handle<> handle;
    TaskTag::Ptr tag;  // current when it suspended; current again when it resumes
  };
  std::vector<Waiter> waiters_;
};

}  // namespace tovik
