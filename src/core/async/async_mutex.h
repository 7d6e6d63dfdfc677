#pragma once

// A first-come, first-served lock for coroutines on one thread that knows who holds it.
//
//   AsyncMutex::Lock lock = co_await mutex.lock(owner);   // owner: a TaskTag, see task_tag.h
//
// - The lock is held by `owner` until the Lock is released or destroyed; it may be kept across
//   waits. Waiters are served in arrival order and resumed from the event loop of the context
//   object's thread, under the tag that was current when they started waiting.
// - A waiter whose owner runs inside the holder (the holder itself, or work started under it)
//   would wait for ever: it fails at once with a StateError that names both.
// - A CancellationSignal given to lock() withdraws the waiter: it fails with CancelledError and
//   never holds the lock. Cancelling after the lock was granted changes nothing.
// - With a wait limit (tests set one: the environment variable TOVIK_ASYNC_WAIT_LIMIT_MS, read
//   once, or setWaitLimit), a wait longer than the limit fails with a StateError naming the
//   waiter and the holder, so a hidden deadlock shows as an error instead of a hang.
//
// Use it on the context object's thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "core/async/cancellation_signal.h"
#include "core/async/task_tag.h"

namespace tovik {

class AsyncMutex {
  struct Waiter;

 public:
  // Holds the mutex until released or destroyed. Must not outlive its mutex.
  class Lock {
   public:
    Lock() = default;
    Lock(Lock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Lock& operator=(Lock&& other) noexcept;
    ~Lock() { release(); }
    void release();
    bool owns() const { return mutex_ != nullptr; }

   private:
    friend class AsyncMutex;
    explicit Lock(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_ = nullptr;
  };

  // What `co_await mutex.lock(...)` waits on; keep it in a named variable or await it directly.
  class Acquire {
   public:
    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    Lock await_resume();

   private:
    friend class AsyncMutex;
    Acquire(AsyncMutex& mutex, TaskTag::Ptr owner, std::optional<CancellationSignal> cancel);
    AsyncMutex& mutex_;
    std::shared_ptr<Waiter> waiter_;
  };

  // `name` appears in failure texts; `context` is the object whose thread resumes waiters.
  AsyncMutex(QString name, QObject* context);
  ~AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits for the mutex on behalf of `owner` (by default the current task).
  Acquire lock(TaskTag::Ptr owner = TaskTag::current(), std::optional<CancellationSignal> cancel = std::nullopt);

  bool held() const { return held_; }
  // The owner of the current hold; null when free or held by an untagged task.
  const TaskTag::Ptr& holder() const { return holder_; }
  const QString& name() const { return name_; }

  // The longest wait before it fails; nothing for no limit (the default outside tests).
  static void setWaitLimit(std::optional<std::chrono::milliseconds> limit);
  static std::optional<std::chrono::milliseconds> waitLimit();

 private:
  void release();
  void grant(const std::shared_ptr<Waiter>& waiter);
  void fail(const std::shared_ptr<Waiter>& waiter, std::exception_ptr error);
  bool withdraw(const std::shared_ptr<Waiter>& waiter);
  void resume(const std::shared_ptr<Waiter>& waiter);

  QString name_;
  QPointer<QObject> context_;
  bool held_ = false;
  TaskTag::Ptr holder_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
  std::shared_ptr<bool> alive_;
};

}  // namespace tovik
