#pragma once

// Runs a coroutine to completion on the Qt event loop of the test and returns its result
// (or rethrows its exception).
#include <QCoroTask>

namespace tovik::test {

template <typename T>
T runTask(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

inline void runTask(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

}  // namespace tovik::test
