#pragma once

// A first-in, first-out queue that runs asynchronous commands strictly one at a time. A
// failing command reaches only its own caller and never breaks the chain. pause() refuses new
// commands and cancels the queued ones without interrupting the running one; cancelling the
// running command is its owner's business. Use on one thread (the UI thread).

#include <cstdint>
#include <memory>
#include <utility>

#include <QCoroTask>

#include "core/async/completion.h"
#include "core/async/task_value.h"
#include "core/errors/errors.h"

namespace tovik {

inline constexpr const char* kCommandQueuePaused = "Command queue is paused";
inline constexpr const char* kQueuedCommandCancelled = "Queued command was cancelled";

class CommandSerialExecutor {
 public:
  CommandSerialExecutor();

  // Queues command (a callable returning QCoro::Task<T>) and returns a task with its result
  // or failure. Fails at once with the state error "Command queue is paused" while paused;
  // a command still queued when pause() is called fails with "Queued command was cancelled"
  // without running.
  template <typename Command>
  QCoro::Task<TaskValueOf<Command>> run(Command command) {
    return runStep<TaskValueOf<Command>>(state_, std::move(command));
  }

  // Refuses new commands, cancels the queued ones and returns a task that completes once the
  // running command has finished and every queued step has passed.
  QCoro::Task<void> pause();

  // Accepts commands again. Commands cancelled by the pause stay cancelled.
  void resume();

  bool isPaused() const { return state_->paused; }

 private:
  // Shared with every queued step, so steps stay valid if the executor goes away first.
  struct State {
    bool paused = false;
    std::uint64_t generation = 0;
    std::shared_ptr<Completion> tail = Completion::completed();
  };

  struct CompleteOnExit {
    std::shared_ptr<Completion> completion;
    ~CompleteOnExit() { completion->set(); }
  };

  template <typename T, typename Command>
  static QCoro::Task<T> runStep(std::shared_ptr<State> state, Command command) {
    if (state->paused) throw StateError(kCommandQueuePaused);
    const std::uint64_t generation = state->generation;
    auto previous = std::exchange(state->tail, Completion::create());
    const CompleteOnExit done{state->tail};
    co_await previous->wait();
    if (state->paused || state->generation != generation) throw StateError(kQueuedCommandCancelled);
    if constexpr (std::is_void_v<T>) {
      co_await command();
    } else {
      co_return co_await command();
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace tovik
