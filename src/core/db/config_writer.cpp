#include "core/db/config_writer.h"

#include <utility>

#include "core/db/core_config_dao.h"
#include "core/db/core_config_row.h"
#include "core/errors/errors.h"

namespace tovik {

QCoro::Task<ConfigWriteResult> ConfigWriter::writeRowsInTransaction(SqlExecutor& db,
                                                                    std::vector<CoreConfigCompanion> rows,
                                                                    std::optional<std::int64_t> subscriptionId) {
  ConfigWriteResult result;
  result.count = static_cast<std::int64_t>(rows.size());
  // An empty list writes nothing and opens no transaction.
  if (rows.empty()) co_return result;
  for (CoreConfigCompanion& row : rows) {
    if (subscriptionId) row.subId = *subscriptionId;
  }
  // One worker job through the checked insert of the whole list: its checks count the new rows
  // together with the stored ones, as row-by-row inserts would, and the rows go through one
  // prepared statement.
  // The rows go with the job, and are freed on the worker when it ends: tens of thousands of
  // rows take a while to free.
  auto job = [rows = std::move(rows)](SqliteConnection& connection) mutable {
    std::vector<std::int64_t> ids = CoreConfigDao::insertAssets(connection, std::move(rows));
    for (const std::int64_t id : ids) {
      if (id < 1) throw StateError("insert core config failed");
    }
    return ids;
  };
  result.ids = co_await db.writeJob(std::move(job));
  co_return result;
}

QCoro::Task<ConfigWriteResult> ConfigWriter::replaceRowsInTransaction(SqlExecutor& db, QSet<std::int64_t> deleting,
                                                                      std::vector<CoreConfigCompanion> rows,
                                                                      std::int64_t subscriptionId) {
  ConfigWriteResult result;
  result.count = static_cast<std::int64_t>(rows.size());
  // Nothing to delete or write: no statement, no transaction.
  if (rows.empty() && deleting.isEmpty()) co_return result;
  for (CoreConfigCompanion& row : rows) row.subId = subscriptionId;
  // The set, its list and the rows are made and freed on the worker.
  auto job = [deleting = std::move(deleting), rows = std::move(rows)](SqliteConnection& connection) mutable {
    const QSet<std::int64_t> taken = std::exchange(deleting, {});
    std::vector<std::int64_t> ids = CoreConfigDao::replaceAssets(
        connection, std::vector<std::int64_t>(taken.begin(), taken.end()), std::move(rows));
    for (const std::int64_t id : ids) {
      if (id < 1) throw StateError("insert core config failed");
    }
    return ids;
  };
  result.ids = co_await db.writeJob(std::move(job));
  co_return result;
}

QCoro::Task<std::int64_t> ConfigWriter::writeRowsBatchInTransaction(SqlExecutor& db,
                                                                    std::vector<CoreConfigCompanion> rows,
                                                                    std::int64_t subscriptionId) {
  for (CoreConfigCompanion& row : rows) row.subId = subscriptionId;
  CoreConfigDao dao(db);
  co_return co_await dao.insertAssetRows(std::move(rows));
}

}  // namespace tovik
