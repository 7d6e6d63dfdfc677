#pragma once

// A tracker of running operations that can refuse new ones and wait for the running ones
// (data clearing pauses every tracker). Tracked operations run concurrently; the tracker only
// counts them. Use on one thread (the UI thread).

#include <cstddef>
#include <memory>
#include <set>

#include <QCoroTask>

#include "core/async/cancellation_signal.h"
#include "core/async/completion.h"
#include "core/async/task_value.h"
#include "core/errors/errors.h"

namespace tovik {

inline constexpr const char* kDataClearingInProgress = "Data clearing is in progress";

class InFlightOperations {
 public:
  InFlightOperations();

  // Runs operation (a callable returning QCoro::Task<T>) and passes its result or failure on.
  // Fails with the state error "Data clearing is in progress" while paused, without starting.
  template <typename Operation>
  QCoro::Task<TaskValueOf<Operation>> track(Operation operation) {
    return trackStep<TaskValueOf<Operation>>(state_, std::move(operation));
  }

  // Refuses new operations and sets the cancellation of the running ones; the task completes
  // once every operation running now has ended (at once when none runs).
  QCoro::Task<void> pause();
  void resume();

  // The signal that the next pause sets: operations hand it to their downloads, so that a pause
  // ends them at once instead of waiting for a slow server. A resume makes a fresh one.
  CancellationSignal cancellation() const { return state_->cancel; }

  bool isPaused() const { return state_->paused; }
  std::size_t runningCount() const { return state_->running.size(); }

 private:
  struct State {
    bool paused = false;
    CancellationSignal cancel;
    std::set<std::shared_ptr<Completion>> running;
  };

  struct ReleaseOnExit {
    std::shared_ptr<State> state;
    std::shared_ptr<Completion> completion;
    ~ReleaseOnExit() {
      state->running.erase(completion);
      completion->set();
    }
  };

  template <typename T, typename Operation>
  static QCoro::Task<T> trackStep(std::shared_ptr<State> state, Operation operation) {
    if (state->paused) throw StateError(kDataClearingInProgress);
    auto completion = Completion::create();
    state->running.insert(completion);
    const ReleaseOnExit release{state, completion};
    if constexpr (std::is_void_v<T>) {
      co_await operation();
    } else {
      co_return co_await operation();
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace tovik
