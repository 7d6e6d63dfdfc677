/*
 * Awaits a task until it ends or the signal is set; a cancellation is reported ahead of the task's
 * own error.
 */
#include "core/async/cancellable.h"

namespace tovik {

QCoro::Task<void> firstOf(QCoro::Task<void> task, CancellationSignal signal) {
  signal.throwIfCancelled();
  auto race = std::make_shared<async_detail::Race<void>>();
  co_await async_detail::settleRace<void>(std::move(task), race, signal);
  if (race->cancelled) throw CancelledError();
  if (race->error) std::rethrow_exception(race->error);
}

}  // namespace tovik
