#include "service/shared/in_flight_operations/in_flight_operations.h"

#include <vector>

namespace tovik {

namespace {
QCoro::Task<void> waitForAll(std::vector<std::shared_ptr<Completion>> completions) {
  for (const auto& completion : completions) co_await completion->wait();
}
}  // namespace

InFlightOperations::InFlightOperations() : state_(std::make_shared<State>()) {}

QCoro::Task<void> InFlightOperations::pause() {
  state_->paused = true;
  // Running downloads end at once instead of holding the pause for as long as a server trickles.
  state_->cancel.cancel();
  std::vector<std::shared_ptr<Completion>> running(state_->running.begin(), state_->running.end());
  return waitForAll(std::move(running));
}

void InFlightOperations::resume() {
  if (state_->paused) state_->cancel = CancellationSignal();
  state_->paused = false;
}

}  // namespace tovik
