#pragma once

// The filter of a watch that reads the core_config rows matching one condition, few among many
// (the raw configurations among every server): after a write it reads the table's change log
// instead of the table. A write can change the result only through a row that matches the
// condition now or that the last result held; any other write leaves the query unrun.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/db/active_server_condition.h"
#include "core/db/core_config_row.h"
#include "core/db/query_watch.h"

namespace tovik {

class ServerRowLog;

class CoreConfigChangeFilter final : public QueryWatchFilter<std::vector<CoreConfigData>> {
 public:
  explicit CoreConfigChangeFilter(SqlCondition condition) : condition_(std::move(condition)) {}
  ~CoreConfigChangeFilter() override;

  QCoro::Task<void> beforeRun(AppDatabase& db) override;
  void afterRun(const std::vector<CoreConfigData>& result) override;
  QCoro::Task<bool> affected(AppDatabase& db) override;

 private:
  // Shared with the checks under way, which may end after the watch and its filter are gone.
  struct State {
    QPointer<ServerRowLog> log;
    std::int64_t position = 0;
    std::vector<std::int64_t> ids;
    bool closed = false;
    void holdAt(std::int64_t at);
  };

  SqlCondition condition_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tovik
