#pragma once

// Runs a coroutine to completion on a nested event loop of the test and returns its result or
// rethrows its failure. (QCoro::waitFor of the QCoro version we build with never returns when
// the task fails, so it is not used.) A task that has not ended within the time limit fails the
// call with a message instead of hanging the test program until CTest kills it.

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tovik::test {

inline constexpr std::chrono::milliseconds kRunTaskTimeout{30000};

namespace run_task_detail {

template <typename T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
  QPointer<QEventLoop> loop;
};

// The outcome is shared: a task abandoned by a time-out may still end later.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->value = true;
    } else {
      outcome->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  if (outcome->loop) outcome->loop->quit();
}

}  // namespace run_task_detail

template <typename T>
T runTask(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = kRunTaskTimeout) {
  QEventLoop loop;
  auto outcome = std::make_shared<run_task_detail::Outcome<T>>();
  outcome->loop = &loop;
  auto driver = run_task_detail::drive<T>(std::move(task), outcome);
  if (!outcome->done) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeout);
    loop.exec();
  }
  if (!outcome->done) {
    throw std::runtime_error("runTask: the task did not end within " + std::to_string(timeout.count()) +
                             " ms; it waits for something that never happens (a lock held by its own "
                             "caller, a signal that is never sent, or a job that is never run)");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

// The same under a short name, for tests that run many steps.
template <typename T>
T run(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = kRunTaskTimeout) {
  return runTask(std::move(task), timeout);
}

}  // namespace tovik::test
