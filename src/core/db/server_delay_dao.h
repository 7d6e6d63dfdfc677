#pragma once

// Latency results written into server rows, each only into a row that is still the one that
// was tested: same id, subscription, type and stored document. A row edited or replaced
// meanwhile keeps its values.

#include <QCoroTask>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"

namespace tovik {

class ServerDelayDao {
 public:
  explicit ServerDelayDao(SqlExecutor& executor) : ex_(executor) {}

  // All in one step of the worker, all or nothing; the number of rows written.
  QCoro::Task<std::int64_t> writeDelays(std::vector<std::pair<CoreConfigData, std::int64_t>> delays);

 private:
  SqlExecutor& ex_;
};

}  // namespace tovik
