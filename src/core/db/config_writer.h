#pragma once

// Writes a list of new server rows for the subscription and import services: all of them in
// one transaction through the checked inserts of CoreConfigDao, or none.

#include <QCoroTask>
#include <QSet>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"

namespace tovik {

struct ConfigWriteResult {
  std::int64_t count = 0;         // the number of rows given
  std::vector<std::int64_t> ids;  // the new ids, in input order

  bool operator==(const ConfigWriteResult&) const = default;
};

class ConfigWriter {
 public:
  // Each row in turn through insertAssetRow, with its sub_id replaced when one is given.
  static QCoro::Task<ConfigWriteResult> writeRowsInTransaction(
      SqlExecutor& db, std::vector<CoreConfigCompanion> rows,
      std::optional<std::int64_t> subscriptionId = std::nullopt);
  // Deletes the rows of `deleting` and writes the rows as writeRowsInTransaction does, in one
  // worker job (CoreConfigDao::replaceAssets): the same rows, ids and order as the delete and
  // then the write, all or nothing.
  static QCoro::Task<ConfigWriteResult> replaceRowsInTransaction(SqlExecutor& db, QSet<std::int64_t> deleting,
                                                                 std::vector<CoreConfigCompanion> rows,
                                                                 std::int64_t subscriptionId);
  // Every row gets the subscription id; the list goes through insertAssetRows.
  static QCoro::Task<std::int64_t> writeRowsBatchInTransaction(SqlExecutor& db, std::vector<CoreConfigCompanion> rows,
                                                               std::int64_t subscriptionId);
};

}  // namespace tovik
