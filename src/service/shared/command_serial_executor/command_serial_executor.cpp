#include "service/shared/command_serial_executor/command_serial_executor.h"

namespace tovik {

CommandSerialExecutor::CommandSerialExecutor() : state_(std::make_shared<State>()) {}

QCoro::Task<void> CommandSerialExecutor::pause() {
  state_->paused = true;
  ++state_->generation;
  return state_->tail->wait();
}

void CommandSerialExecutor::resume() { state_->paused = false; }

}  // namespace tovik
