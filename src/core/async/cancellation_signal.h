#pragma once

// A one-shot cancellation signal. The owner of a piece of work keeps one and calls cancel();
// the work tests it after every wait (throwIfCancelled) and races its long waits against it
// (firstOf in cancellable.h). Copies share one state, so a copy handed to a coroutine stays
// valid however long that coroutine lives. Use on one thread (the UI thread).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QObject;

namespace tovik {

// Raised by a cancelled wait. Callers usually turn it into their own failure (for example a
// connection failure with the code "cancelled").
class CancelledError : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation was cancelled"; }
};

class CancellationSignal {
 public:
  using Subscription = std::uint64_t;

  CancellationSignal();

  // Sets the signal and runs every subscribed callback once. Later calls do nothing.
  void cancel() const;
  bool isCancelled() const;

  // Throws CancelledError once the signal is set.
  void throwIfCancelled() const;

  // Runs onCancelled when the signal is set (at once when it already is; then 0 is
  // returned). Callbacks may unsubscribe or subscribe while the signal runs them.
  Subscription subscribe(std::function<void()> onCancelled) const;
  void unsubscribe(Subscription subscription) const;

  // Whether both handles name the same signal.
  bool operator==(const CancellationSignal& other) const { return state_ == other.state_; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A signal that is set when context is destroyed: race a wait against it (firstOf) so that a
// coroutine whose page or service goes away ends with CancelledError instead of waiting for ever.
CancellationSignal cancelledWhenDestroyed(QObject* context);

}  // namespace tovik
