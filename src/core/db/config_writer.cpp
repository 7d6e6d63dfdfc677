#include "core/db/config_writer.h"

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
  // One worker job: each row in turn through the checked insert, so each sees the ones before.
  auto job = [rows = std::move(rows)](SqliteConnection& connection) {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const CoreConfigCompanion& row : rows) {
      const std::int64_t id = CoreConfigDao::insertAssets(connection, {row}).front();
      if (id < 1) throw StateError("insert core config failed");
      ids.push_back(id);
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
