/*
 * A mutex for coroutines: waiting suspends the coroutine instead of blocking its thread. Awaiting
 * an Acquire either settles at once in await_ready or queues a Waiter, which ends by a grant, a
 * cancellation, the time limit or the mutex's destruction. Each of these takes the waiter out of
 * the queue before resuming it, so a coroutine is resumed only once. Waiters are served in order
 * of arrival.
 */
#include "core/async/async_mutex.h"

#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "core/errors/errors.h"

namespace tovik {

struct AsyncMutex::Waiter {
  TaskTag::Ptr owner;
  TaskTag::Ptr resumeTag;  // current when the waiter suspended; current again when it resumes
  std::coroutine_handle<> handle;
  std::optional<CancellationSignal> cancel;
  CancellationSignal::Subscription subscription = 0;
  // Set before the coroutine goes on when the wait failed; null means that it owns the lock.
  std::exception_ptr error;
};

namespace {

std::optional<std::chrono::milliseconds>& limitSlot() {
  // The environment is read once, at first use; setWaitLimit replaces the value afterwards. Text
  // that is no number, 0 and negative values mean no limit.
  static std::optional<std::chrono::milliseconds> limit = []() -> std::optional<std::chrono::milliseconds> {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TOVIK_ASYNC_WAIT_LIMIT_MS", &ok);
    if (!ok || value <= 0) return std::nullopt;
    return std::chrono::milliseconds(value);
  }();
  return limit;
}

std::string text(const QString& value) { return value.toStdString(); }

}  // namespace

AsyncMutex::Lock& AsyncMutex::Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is given up before the other one is taken over; without the self check,
    // assigning a lock to itself would release it.
    release();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

void AsyncMutex::Lock::release() {
  // The pointer is cleared before the call, so a second release does nothing.
  if (mutex_) std::exchange(mutex_, nullptr)->release();
}

AsyncMutex::Acquire::Acquire(AsyncMutex& mutex, TaskTag::Ptr owner, std::optional<CancellationSignal> cancel)
    : mutex_(mutex), waiter_(std::make_shared<Waiter>()) {
  waiter_->owner = std::move(owner);
  waiter_->cancel = std::move(cancel);
}

// True means no suspension: the lock was taken, or an error is set that await_resume throws.
// Cancellation is checked first, so a cancelled caller does not get even a free lock.
bool AsyncMutex::Acquire::await_ready() {
  if (waiter_->cancel && waiter_->cancel->isCancelled()) {
    waiter_->error = std::make_exception_ptr(CancelledError());
    return true;
  }
  if (!mutex_.held_) {
    mutex_.held_ = true;
    mutex_.holder_ = waiter_->owner;
    return true;
  }
  // The holder cannot finish while a task inside it waits for its lock, so this wait is refused.
  // Without an owner the check is skipped.
  if (waiter_->owner && waiter_->owner->within(mutex_.holder_.get())) {
    waiter_->error = std::make_exception_ptr(
        StateError(text(QStringLiteral("%1 cannot wait for %2 (%3): it runs inside it and would wait for ever")
                            .arg(taskName(waiter_->owner.get()), taskName(mutex_.holder_.get()), mutex_.name_))));
    return true;
  }
  return false;
}

void AsyncMutex::Acquire::await_suspend(std::coroutine_handle<> handle) {
  waiter_->handle = handle;
  waiter_->resumeTag = TaskTag::current();
  mutex_.waiters_.push_back(waiter_);
  AsyncMutex* mutex = &mutex_;
  std::weak_ptr<bool> alive = mutex_.alive_;
  // The callbacks hold the waiter weakly and may run after the mutex is gone, so they must test
  // alive before using the raw pointer.
  std::weak_ptr<Waiter> weak = waiter_;
  if (waiter_->cancel) {
    waiter_->subscription = waiter_->cancel->subscribe([mutex, alive, weak] {
      auto waiter = weak.lock();
      if (!waiter || alive.expired() || !mutex->withdraw(waiter)) return;
      mutex->fail(waiter, std::make_exception_ptr(CancelledError()));
    });
  }
  // The limit is read when the wait begins; later changes do not affect it. The timer is not
  // stopped on a grant: when it fires, withdraw finds nothing and it does nothing.
  if (const auto limit = waitLimit()) {
    auto expire = [mutex, alive, weak, limit] {
      auto waiter = weak.lock();
      if (!waiter || alive.expired() || !mutex->withdraw(waiter)) return;
      const QString message = QStringLiteral("%1 waited more than %2 ms for %3 (%4)")
                                  .arg(taskName(waiter->owner.get()))
                                  .arg(limit->count())
                                  .arg(taskName(mutex->holder_.get()), mutex->name_);
      mutex->fail(waiter, std::make_exception_ptr(StateError(text(message))));
    };
    if (mutex_.context_) {
      QTimer::singleShot(*limit, mutex_.context_.data(), expire);
    } else {
      QTimer::singleShot(*limit, expire);
    }
  }
}

AsyncMutex::Lock AsyncMutex::Acquire::await_resume() {
  // Checked before the mutex is used, since after a failure the mutex may no longer exist.
  if (waiter_->error) std::rethrow_exception(waiter_->error);
  return Lock(&mutex_);
}

AsyncMutex::AsyncMutex(QString name, QObject* context)
    : name_(std::move(name)), context_(context), alive_(std::make_shared<bool>(true)) {}

AsyncMutex::~AsyncMutex() {
  // Expires first, so that pending cancellation and timer callbacks leave the mutex alone.
  alive_.reset();
  // Waiters still queued would never resume; they fail instead (their frames do not touch
  // the mutex once they have an error).
  auto waiters = std::move(waiters_);
  for (const auto& waiter : waiters) {
    fail(waiter, std::make_exception_ptr(StateError(text(name_ + QStringLiteral(" was destroyed")))));
  }
}

AsyncMutex::Acquire AsyncMutex::lock(TaskTag::Ptr owner, std::optional<CancellationSignal> cancel) {
  return Acquire(*this, std::move(owner), std::move(cancel));
}

void AsyncMutex::setWaitLimit(std::optional<std::chrono::milliseconds> limit) { limitSlot() = limit; }

std::optional<std::chrono::milliseconds> AsyncMutex::waitLimit() { return limitSlot(); }

void AsyncMutex::release() {
  if (waiters_.empty()) {
    held_ = false;
    holder_.reset();
    return;
  }
  // The lock passes straight to the next waiter, so nobody can overtake it meanwhile.
  auto next = waiters_.front();
  waiters_.pop_front();
  // held_ stays true through the handover, so a newcomer in await_ready still finds the lock
  // taken.
  grant(next);
}

// The waiter must already be out of the queue. Unsubscribing here means that a later cancellation
// no longer touches a wait that has succeeded.
void AsyncMutex::grant(const std::shared_ptr<Waiter>& waiter) {
  holder_ = waiter->owner;
  if (waiter->cancel) waiter->cancel->unsubscribe(waiter->subscription);
  resume(waiter);
}

void AsyncMutex::fail(const std::shared_ptr<Waiter>& waiter, std::exception_ptr error) {
  waiter->error = std::move(error);
  if (waiter->cancel) waiter->cancel->unsubscribe(waiter->subscription);
  resume(waiter);
}

// False means that the waiter was already granted or failed; the caller must then leave it alone,
// or it would be resumed twice.
bool AsyncMutex::withdraw(const std::shared_ptr<Waiter>& waiter) {
  const auto found = std::find(waiters_.begin(), waiters_.end(), waiter);
  if (found == waiters_.end()) return false;
  waiters_.erase(found);
  return true;
}

void AsyncMutex::resume(const std::shared_ptr<Waiter>& waiter) {
  // Resumed later from the event loop: the code that released or cancelled goes on first, and
  // long chains of waiters do not grow the stack.
  auto run = [waiter] {
    TaskTag::Scope scope(waiter->resumeTag);
    waiter->handle.resume();
  };
  if (context_) {
    QMetaObject::invokeMethod(context_.data(), run, Qt::QueuedConnection);
  } else {
    QTimer::singleShot(0, run);
  }
}

}  // namespace tovik
