#include "service/shared/command_serial_executor/command_serial_executor.h"

namespace tovik {

CommandSerialExecutor::CommandSerialExecutor(QString name) : state_(std::make_shared<State>(std::move(name))) {}

QCoro::Task<void> CommandSerialExecutor::pause() {
  state_->paused = true;
  ++state_->generation;
  return drain(state_);
}

QCoro::Task<void> CommandSerialExecutor::drain(std::shared_ptr<State> state) {
  // The chain is first come, first served: once this turn comes, the running command and every
  // step queued before the pause have passed.
  const TaskTag::Ptr pausing = TaskTag::make(QStringLiteral("pausing ") + state->chain.name());
  AsyncMutex::Acquire acquire = state->chain.lock(pausing);
  AsyncMutex::Lock turn = co_await acquire;
}

void CommandSerialExecutor::resume() { state_->paused = false; }

}  // namespace tovik
