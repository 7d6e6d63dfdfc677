#pragma once

// A first-in, first-out queue that runs asynchronous commands strictly one at a time. A
// failing command reaches only its own caller and never breaks the chain. pause() refuses new
// commands and cancels the queued ones without interrupting the running one; cancelling the
// running command is its owner's business. Use on one thread (the UI thread).
//
// The chain is an AsyncMutex, so it knows which command runs: a command that waits for a
// command of its own queue (or for pause()) would wait for ever, and fails at once with a
// StateError naming both instead.

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "core/async/async_mutex.h"
#include "core/async/task_tag.h"
#include "core/async/task_value.h"
#include "core/errors/errors.h"

namespace tovik {

inline constexpr const char* kCommandQueuePaused = "Command queue is paused";
inline constexpr const char* kQueuedCommandCancelled = "Queued command was cancelled";

class CommandSerialExecutor {
 public:
  // `name` appears in the failure texts of commands that wait for their own queue.
  explicit CommandSerialExecutor(QString name = QStringLiteral("the command queue"));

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
    explicit State(QString name) : chain(std::move(name), nullptr) {}
    bool paused = false;
    std::uint64_t generation = 0;
    std::uint64_t commands = 0;
    AsyncMutex chain;
  };

  static QCoro::Task<void> drain(std::shared_ptr<State> state);

  template <typename T, typename Command>
  static QCoro::Task<T> runStep(std::shared_ptr<State> state, Command command) {
    if (state->paused) throw StateError(kCommandQueuePaused);
    const std::uint64_t generation = state->generation;
    const TaskTag::Ptr caller = TaskTag::current();
    const TaskTag::Ptr step =
        TaskTag::make(QStringLiteral("command %1 of %2").arg(++state->commands).arg(state->chain.name()), caller);
    AsyncMutex::Acquire acquire = state->chain.lock(step);
    AsyncMutex::Lock turn = co_await acquire;
    if (state->paused || state->generation != generation) throw StateError(kQueuedCommandCancelled);
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
      QCoro::Task<T> running = startAs(step, command);
      if constexpr (std::is_void_v<T>) {
        co_await std::move(running);
        result.emplace(true);
      } else {
        result.emplace(co_await std::move(running));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // The command may have ended under its own tag; what follows is the caller's again.
    TaskTag::setCurrent(caller);
    turn.release();
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) {
      T value = std::move(*result);
      co_return value;
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace tovik
