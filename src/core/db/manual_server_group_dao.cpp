/*
 * Reads, watches and changes the rows of manual_server_group. The watch runs allRows again for
 * each refresh, so a single read and a live list share one order. Both deletes report how many
 * rows went.
 */
#include "core/db/manual_server_group_dao.h"

#include "core/db/app_database.h"
#include "core/db/dao_support.h"

namespace tovik {

QCoro::Task<std::optional<ManualServerGroupData>> ManualServerGroupDao::searchRow(std::int64_t id) {
  co_return co_await selectSingle<ManualServerGroupTable>(
      ex_, QStringLiteral("SELECT * FROM \"manual_server_group\" WHERE \"id\" = ?"), sqlParams(id));
}

QCoro::Task<std::vector<ManualServerGroupData>> ManualServerGroupDao::allRows() {
  // The id breaks ties: groups that share the default sort_order 0 come out in a stable order.
  co_return co_await selectRecords<ManualServerGroupTable>(
      ex_, QStringLiteral("SELECT * FROM \"manual_server_group\" ORDER BY \"sort_order\" ASC, \"id\" ASC"));
}

std::unique_ptr<QueryWatch<std::vector<ManualServerGroupData>>> ManualServerGroupDao::allRowsStream(QObject* parent) {
  AppDatabase* db = &ex_.database();
  // The lambda captures nothing and is handed its executor on each run, so the watch does not need
  // this DAO to stay alive. With distinct false, an unchanged list is delivered again too.
  return std::make_unique<QueryWatch<std::vector<ManualServerGroupData>>>(
      *db, QSet<QString>{QStringLiteral("manual_server_group")},
      [](SqlExecutor& ex) { return daoCall(ex, &ManualServerGroupDao::allRows); }, false, parent);
}

QCoro::Task<std::int64_t> ManualServerGroupDao::insertRow(ManualServerGroupCompanion row) {
  co_return co_await insertStatement(ex_, ManualServerGroupTable::instance().insertStatement(row));
}

QCoro::Task<std::int64_t> ManualServerGroupDao::deleteRow(std::int64_t id) {
  const SqlWriteOutcome outcome =
      co_await ex_.write(QStringLiteral("DELETE FROM \"manual_server_group\" WHERE \"id\" = ?"), sqlParams(id));
  co_return outcome.changes;
}

QCoro::Task<std::int64_t> ManualServerGroupDao::clear() {
  const SqlWriteOutcome outcome = co_await ex_.write(QStringLiteral("DELETE FROM \"manual_server_group\""));
  co_return outcome.changes;
}

}  // namespace tovik
