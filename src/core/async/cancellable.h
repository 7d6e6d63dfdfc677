#pragma once

// Racing a wait against a cancellation signal: firstOf completes with the task's result when
// the task ends first, and fails with CancelledError when the signal is set first. The losing
// task keeps running to its end (tasks cannot be stopped from outside); its late result is
// dropped safely because the race state is shared, never owned by the awaiting frame.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "core/async/cancellation_signal.h"
#include "core/async/resume_later.h"

namespace tovik {

namespace async_detail {

struct RaceBase {
  bool settled = false;
  bool cancelled = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  TaskTag::Ptr waiterTag;

  // The first of "task ended" and "signal set" wins; the waiter resumes once.
  bool settle() {
    if (settled) return false;
    settled = true;
    if (waiter) resumeLater(std::exchange(waiter, {}), std::move(waiterTag));
    return true;
  }
};

template <typename T>
struct Race : RaceBase {
  std::optional<T> value;
};

template <>
struct Race<void> : RaceBase {};

template <typename T>
struct RaceAwaiter {
  std::shared_ptr<Race<T>> race;
  bool await_ready() const noexcept { return race->settled; }
  void await_suspend(std::coroutine_handle<> handle) {
    race->waiter = handle;
    race->waiterTag = TaskTag::current();
  }
  void await_resume() const noexcept {}
};

template <typename T>
QCoro::Task<void> driveRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      T value = co_await std::move(task);
      if (!race->settled) race->value.emplace(std::move(value));
    }
  } catch (...) {
    if (!race->settled) race->error = std::current_exception();
  }
  race->settle();
}

// Starts the race and waits until it is settled; on return race->cancelled tells who won.
template <typename T>
QCoro::Task<void> settleRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race, CancellationSignal signal) {
  driveRace<T>(std::move(task), race);  // runs detached; the race keeps its result
  if (!race->settled) {
    const auto subscription = signal.subscribe([race] {
      if (!race->settled) race->cancelled = true;
      race->settle();
    });
    // A named awaiter: g++ 12 destroys a braced temporary inside co_await twice.
    RaceAwaiter<T> awaiter{race};
    co_await awaiter;
    signal.unsubscribe(subscription);
  }
}

}  // namespace async_detail

template <typename T>
QCoro::Task<T> firstOf(QCoro::Task<T> task, CancellationSignal signal) {
  signal.throwIfCancelled();
  auto race = std::make_shared<async_detail::Race<T>>();
  co_await async_detail::settleRace<T>(std::move(task), race, signal);
  if (race->cancelled) throw CancelledError();
  if (race->error) std::rethrow_exception(race->error);
  co_return std::move(*race->value);
}

// The same for a task without a result.
QCoro::Task<void> firstOf(QCoro::Task<void> task, CancellationSignal signal);

}  // namespace tovik
