#pragma once

// Keeping a coroutine's task tag (task_tag.h) across waits on awaitables that know nothing of
// tags: QCoro's own waits (signals, futures, network replies, processes) resume the coroutine
// from wherever the event arrived, under no tag. carryTag wraps such a wait so that the
// coroutine resumes under the tag it had when it started waiting:
//
//   QCoro::Task<void> finished = waitForReply(reply);
//   co_await carryTag(std::move(finished));
//
// The awaitables of src/core/async (runInPool, delay, Completion, firstOf, AsyncMutex) and the
// database's worker calls carry the tag themselves.

#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

#include <QCoroTask>

#include "core/async/task_tag.h"

namespace tovik {

namespace async_detail {

// A one-shot coroutine that, when resumed, resumes `target` inside a scope of `tag` and then
// frees itself.
struct TagTrampoline {
  struct promise_type {
    TagTrampoline get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

TagTrampoline resumeUnderTag(TaskTag::Ptr tag, std::coroutine_handle<> target);

// Wraps an awaiter: the awaiting coroutine is resumed through a trampoline that restores the
// tag that was current when it suspended.
template <typename Awaiter>
struct TagCarrier {
  Awaiter inner;

  bool await_ready() { return inner.await_ready(); }

  bool await_suspend(std::coroutine_handle<> handle) {
    std::coroutine_handle<> trampoline = resumeUnderTag(TaskTag::current(), handle).handle;
    using Suspended = decltype(inner.await_suspend(trampoline));
    if constexpr (std::is_void_v<Suspended>) {
      inner.await_suspend(trampoline);
      return true;
    } else {
      static_assert(std::is_same_v<Suspended, bool>, "awaiters that transfer to another coroutine are not supported");
      if (inner.await_suspend(trampoline)) return true;
      trampoline.destroy();
      return false;
    }
  }

  decltype(auto) await_resume() { return inner.await_resume(); }
};

}  // namespace async_detail

// The task's result or failure; the awaiting coroutine resumes under its own tag.
template <typename T>
QCoro::Task<T> carryTag(QCoro::Task<T> task) {
  async_detail::TagCarrier<decltype(task.operator co_await())> carrier{task.operator co_await()};
  if constexpr (std::is_void_v<T>) {
    co_await carrier;
  } else {
    T value = co_await carrier;
    co_return value;
  }
}

}  // namespace tovik
