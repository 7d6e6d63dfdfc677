#include "core/db/core_config_change_filter.h"

#include "core/db/app_database.h"
#include "core/db/server_row_log.h"

namespace tovik {

void CoreConfigChangeFilter::State::holdAt(std::int64_t at) {
  position = at;
  if (log && !closed) log->hold(this, at);
}

CoreConfigChangeFilter::~CoreConfigChangeFilter() {
  state_->closed = true;
  if (state_->log) state_->log->release(state_.get());
}

QCoro::Task<void> CoreConfigChangeFilter::beforeRun(AppDatabase& db) {
  const std::shared_ptr<State> state = state_;
  ServerRowLog& log = ServerRowLog::of(db);
  if (state->log != &log) {
    // The watch follows a new database instance: its old log is no longer read.
    if (state->log) state->log->release(state.get());
    state->log = &log;
  }
  // Nothing may be pruned while the start is read: the entries after it are what the next
  // check needs.
  state->holdAt(0);
  co_await log.install();
  if (state->log != &log) co_return;
  const std::int64_t position = co_await log.position();
  if (state->log == &log) state->holdAt(position);
}

void CoreConfigChangeFilter::afterRun(const std::vector<CoreConfigData>& result) {
  state_->ids.clear();
  state_->ids.reserve(result.size());
  for (const CoreConfigData& row : result) state_->ids.push_back(row.id);
}

QCoro::Task<bool> CoreConfigChangeFilter::affected(AppDatabase& db) {
  const std::shared_ptr<State> state = state_;
  ServerRowLog& log = ServerRowLog::of(db);
  if (state->log != &log) co_return true;
  const ServerRowLog::Touch touch = co_await log.touchesSince(state->position, condition_, state->ids);
  if (state->log != &log) co_return true;
  // When touched, the run that follows reads its own start; until then this one stays held, so
  // nothing is pruned in between.
  if (!touch.touched) state->holdAt(touch.position);
  co_return touch.touched;
}

}  // namespace tovik
