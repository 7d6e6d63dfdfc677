#pragma once

// The result type of a callable that returns a QCoro::Task.

#include <type_traits>

#include <QCoroTask>

namespace tovik {

template <typename Task>
struct TaskValue;

template <typename T>
struct TaskValue<QCoro::Task<T>> {
  using type = T;
};

// TaskValueOf<F> is T when F() returns QCoro::Task<T>.
template <typename F>
using TaskValueOf = typename TaskValue<std::remove_cvref_t<std::invoke_result_t<F&>>>::type;

}  // namespace tovik
