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
  return waitForAll({state_->running.begin(), state_->running.end()});
}

void InFlightOperations::resume() { state_->paused = false; }

}  // namespace tovik
