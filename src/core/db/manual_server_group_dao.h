#pragma once

// Access to the manual_server_group table: the user's groups, ordered by sort_order, then id.
// Deleting a group leaves its servers' rows alone; the group service moves them first.

#include <QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/manual_server_group_row.h"
#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"

namespace tovik {

class ManualServerGroupDao {
 public:
  explicit ManualServerGroupDao(SqlExecutor& executor) : ex_(executor) {}

  QCoro::Task<std::optional<ManualServerGroupData>> searchRow(std::int64_t id);
  QCoro::Task<std::vector<ManualServerGroupData>> allRows();
  std::unique_ptr<QueryWatch<std::vector<ManualServerGroupData>>> allRowsStream(QObject* parent = nullptr);
  QCoro::Task<std::int64_t> insertRow(ManualServerGroupCompanion row);
  QCoro::Task<std::int64_t> deleteRow(std::int64_t id);
  QCoro::Task<std::int64_t> clear();

 private:
  SqlExecutor& ex_;
};

}  // namespace tovik
