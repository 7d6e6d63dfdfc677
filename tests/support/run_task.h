#pragma once

// Runs a coroutine to completion on a nested event loop of the test and returns its result or
// rethrows its failure. (QCoro::waitFor of the QCoro version we build with never returns when
// the task fails, so it is not used.)

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

namespace tovik::test {

namespace run_task_detail {

template <typename T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, Outcome<T>* outcome, QEventLoop* loop) {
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
  loop->quit();
}

}  // namespace run_task_detail

template <typename T>
T runTask(QCoro::Task<T>&& task) {
  QEventLoop loop;
  run_task_detail::Outcome<T> outcome;
  auto driver = run_task_detail::drive<T>(std::move(task), &outcome, &loop);
  if (!outcome.done) loop.exec();
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// The same under a short name, for tests that run many steps.
template <typename T>
T run(QCoro::Task<T>&& task) {
  return runTask(std::move(task));
}

}  // namespace tovik::test
