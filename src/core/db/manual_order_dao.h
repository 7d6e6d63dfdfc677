#pragma once

// The statements of the manual arrangement: the manual servers (outbound rows without a
// subscription), their group and position, and the groups' names and positions. The manual
// group service runs them inside its transactions.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"

namespace tovik {

class ManualOrderDao {
 public:
  explicit ManualOrderDao(SqlExecutor& executor) : ex_(executor) {}

  // Every row of type "outbound" with sub_id 0, by id.
  QCoro::Task<std::vector<CoreConfigData>> manualRows();
  // Sets one row's group (none: ungrouped) and position; false when no manual row has the id.
  QCoro::Task<bool> writePosition(std::int64_t id, std::optional<std::int64_t> groupId, std::int64_t position);
  QCoro::Task<bool> renameGroup(std::int64_t id, QString name);
  QCoro::Task<bool> writeGroupOrder(std::int64_t id, std::int64_t sortOrder);

 private:
  SqlExecutor& ex_;
};

}  // namespace tovik
