/*
 * Turns each measured delay into its own guarded UPDATE and runs them all as a single batch.
 */
#include "core/db/server_delay_dao.h"

namespace tovik {

QCoro::Task<std::int64_t> ServerDelayDao::writeDelays(std::vector<std::pair<CoreConfigData, std::int64_t>> delays) {
  std::vector<std::pair<QString, SqlParams>> statements;
  statements.reserve(delays.size());
  for (const auto& [row, delay] : delays) {
    // In SQL nothing equals NULL, so an UPDATE for a row without data could match no row.
    if (!row.data) continue;
    statements.emplace_back(
        QStringLiteral("UPDATE \"core_config\" SET \"delay\" = ? WHERE \"id\" = ? AND \"sub_id\" = ? "
                       "AND \"type\" = ? AND \"data\" = ?"),
        sqlParams(delay, row.id, row.subId, row.type, *row.data));
  }
  co_return co_await ex_.writeBatch(std::move(statements));
}

}  // namespace tovik
