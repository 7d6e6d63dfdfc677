#pragma once

// A first-come, first-served lock for coroutines on one thread: a holder keeps it across its
// waits, and the next waiter is resumed from the event loop when it is released.

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <deque>

namespace tovik {

class AsyncGate {
 public:
  class Hold {
   public:
    Hold() = default;
    explicit Hold(AsyncGate* gate) : gate_(gate) {}
    Hold(Hold&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Hold& operator=(Hold&& other) noexcept {
      if (this != &other) {
        release();
        gate_ = std::exchange(other.gate_, nullptr);
      }
      return *this;
    }
    ~Hold() { release(); }
    void release() {
      if (gate_) std::exchange(gate_, nullptr)->release();
    }

   private:
    AsyncGate* gate_ = nullptr;
  };

  class Acquire {
   public:
    explicit Acquire(AsyncGate& gate) : gate_(gate) {}
    bool await_ready() const noexcept {
      if (gate_.held_) return false;
      gate_.held_ = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { gate_.waiters_.push_back(waiter); }
    Hold await_resume() const noexcept { return Hold(&gate_); }

   private:
    AsyncGate& gate_;
  };

  // The object whose thread resumes the waiters.
  explicit AsyncGate(QObject* context) : context_(context) {}
  AsyncGate(const AsyncGate&) = delete;
  AsyncGate& operator=(const AsyncGate&) = delete;

  Acquire acquire() { return Acquire(*this); }
  bool held() const { return held_; }

 private:
  void release() {
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    // The gate passes straight to the next waiter; resuming it later keeps stacks shallow.
    auto next = waiters_.front();
    waiters_.pop_front();
    QMetaObject::invokeMethod(
        context_, [next] { next.resume(); }, Qt::QueuedConnection);
  }

  QObject* context_;
  bool held_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace tovik
