/*
 * Reads, watches and writes the routing_profile rows. Most calls are one statement on the
 * executor, while insertRow hands over a job that checks the row limit before it writes.
 */
#include "core/db/routing_profile_dao.h"

#include "core/db/app_database.h"
#include "core/db/dao_support.h"

namespace tovik {

QCoro::Task<std::optional<RoutingProfileData>> RoutingProfileDao::searchRow(std::int64_t id) {
  co_return co_await selectSingle<RoutingProfileTable>(
      ex_, QStringLiteral("SELECT * FROM \"routing_profile\" WHERE \"id\" = ?"), sqlParams(id));
}

QCoro::Task<std::vector<RoutingProfileData>> RoutingProfileDao::allRows() {
  co_return co_await selectRecords<RoutingProfileTable>(
      ex_, QStringLiteral("SELECT * FROM \"routing_profile\" ORDER BY \"id\" ASC"));
}

std::unique_ptr<QueryWatch<std::vector<RoutingProfileData>>> RoutingProfileDao::allRowsStream(QObject* parent) {
  AppDatabase* db = &ex_.database();
  // Later runs use the executor the watch passes in, not this DAO's ex_.
  return std::make_unique<QueryWatch<std::vector<RoutingProfileData>>>(
      *db, QSet<QString>{QStringLiteral("routing_profile")},
      [](SqlExecutor& ex) { return daoCall(ex, &RoutingProfileDao::allRows); }, false, parent);
}

QCoro::Task<std::int64_t> RoutingProfileDao::insertRow(RoutingProfileCompanion row) {
  SqlStatement statement = RoutingProfileTable::instance().insertStatement(row);
  // Count and insert in one worker job with its own transaction.
  auto job = [statement = std::move(statement)](SqliteConnection& connection) {
    // Were the count a separate call, two inserts could both see 2 rows and end at 4.
    const SqlResult count = connection.query(QStringLiteral("SELECT COUNT(\"id\") FROM \"routing_profile\""));
    // COUNT gives one row even for an empty table, so front() is valid. With 2 profiles stored the
    // insert makes the third; with 3 it throws before anything is written.
    if (SqlCodec<std::int64_t>::read(count.rows().front().front()) >= maximumProfiles) {
      throw StateError("At most three custom routing profiles are allowed");
    }
    return connection.execute(statement.sql, statement.params).lastInsertRowId;
  };
  co_return co_await ex_.writeJob(std::move(job));
}

QCoro::Task<bool> RoutingProfileDao::updateRow(RoutingProfileData row) {
  SqlStatement statement = RoutingProfileTable::instance().updateStatement(row);
  const SqlWriteOutcome outcome = co_await ex_.write(std::move(statement.sql), std::move(statement.params));
  // False means that no row matched; writing unchanged values still counts as a change.
  co_return outcome.changes > 0;
}

QCoro::Task<std::int64_t> RoutingProfileDao::deleteRow(std::int64_t id) {
  const SqlWriteOutcome outcome =
      co_await ex_.write(QStringLiteral("DELETE FROM \"routing_profile\" WHERE \"id\" = ?"), sqlParams(id));
  co_return outcome.changes;
}

QCoro::Task<std::int64_t> RoutingProfileDao::clear() {
  // The count in insertRow starts from 0 again after this, but AUTOINCREMENT goes on from the
  // highest id used.
  const SqlWriteOutcome outcome = co_await ex_.write(QStringLiteral("DELETE FROM \"routing_profile\""));
  co_return outcome.changes;
}

}  // namespace tovik
