#include "core/db/config_writer.h"

#include "core/db/core_config_dao.h"
#include "core/db/transaction.h"
#include "core/errors/errors.h"

namespace tovik {

QCoro::Task<ConfigWriteResult> ConfigWriter::writeRowsInTransaction(SqlExecutor& db,
                                                                    std::vector<CoreConfigCompanion> rows,
                                                                    std::optional<std::int64_t> subscriptionId) {
  co_return co_await db.transaction([&](Transaction& tx) -> QCoro::Task<ConfigWriteResult> {
    ConfigWriteResult result;
    CoreConfigDao dao(tx);
    for (CoreConfigCompanion row : rows) {
      if (subscriptionId) row.subId = *subscriptionId;
      const std::int64_t id = co_await dao.insertAssetRow(std::move(row));
      if (id < 1) throw StateError("insert core config failed");
      result.ids.push_back(id);
    }
    result.count = static_cast<std::int64_t>(rows.size());
    co_return result;
  });
}

QCoro::Task<std::int64_t> ConfigWriter::writeRowsBatchInTransaction(SqlExecutor& db,
                                                                    std::vector<CoreConfigCompanion> rows,
                                                                    std::int64_t subscriptionId) {
  for (CoreConfigCompanion& row : rows) row.subId = subscriptionId;
  co_return co_await CoreConfigDao(db).insertAssetRows(std::move(rows));
}

}  // namespace tovik
