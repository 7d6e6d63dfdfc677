/*
 * Builds the SQL for subscription rows and for the server rows tied to them by "sub_id", and runs
 * it through the executor. Reads map rows to records, while writes answer from the number of
 * changed rows. The type filter is one SQL fragment with two placeholders, so each statement using
 * it must add the two type names at the matching place in its parameters. Removing a subscription
 * touches two tables and therefore runs as one job on the connection itself.
 */
#include "core/db/subscription_dao.h"

#include "core/db/app_database.h"
#include "core/db/core_config_type.h"
#include "core/db/dao_support.h"

namespace tovik {

namespace {
const QString ownedTypes = QStringLiteral("\"type\" IN (?, ?)");
SqlParams ownedTypeNames() {
  return {coreConfigTypeName(CoreConfigType::outbound), coreConfigTypeName(CoreConfigType::Remnawave)};
}
}  // namespace

// A type name that is not known gives no value, which equals neither type, so such a row is not
// owned.
bool SubscriptionDao::ownsType(const QString& type) {
  // Read from the name table in place: a refresh asks this of every stored row, and a text made
  // for each name on each call cost more than the comparison.
  const std::optional<CoreConfigType> known = coreConfigTypeFromString(type);
  return known == CoreConfigType::outbound || known == CoreConfigType::Remnawave;
}

QCoro::Task<std::optional<SubscriptionData>> SubscriptionDao::searchRow(std::int64_t id) {
  co_return co_await selectSingle<SubscriptionTable>(
      ex_, QStringLiteral("SELECT * FROM \"subscription\" WHERE \"id\" = ?"), sqlParams(id));
}

QCoro::Task<std::vector<SubscriptionData>> SubscriptionDao::allRows() {
  co_return co_await selectRecords<SubscriptionTable>(
      ex_, QStringLiteral("SELECT * FROM \"subscription\" ORDER BY \"id\" ASC"));
}

std::unique_ptr<QueryWatch<std::vector<SubscriptionData>>> SubscriptionDao::allRowsStream(QObject* parent) {
  AppDatabase* db = &ex_.database();
  return std::make_unique<QueryWatch<std::vector<SubscriptionData>>>(
      *db, QSet<QString>{QStringLiteral("subscription")},
      [](SqlExecutor& ex) { return daoCall(ex, &SubscriptionDao::allRows); }, false, parent);
}

QCoro::Task<std::int64_t> SubscriptionDao::insertRow(SubscriptionCompanion row) {
  co_return co_await insertStatement(ex_, SubscriptionTable::instance().insertStatement(row));
}

QCoro::Task<bool> SubscriptionDao::updateRow(SubscriptionData row) {
  SqlStatement statement = SubscriptionTable::instance().updateStatement(row);
  const SqlWriteOutcome outcome = co_await ex_.write(std::move(statement.sql), std::move(statement.params));
  // SQLite counts a matched row even when its values stay the same, so false means that no row has
  // this id.
  co_return outcome.changes > 0;
}

QCoro::Task<bool> SubscriptionDao::setAppearanceEnabled(std::int64_t id, bool enabled) {
  const SqlWriteOutcome outcome =
      co_await ex_.write(QStringLiteral("UPDATE \"subscription\" SET \"appearance_enabled\" = ? WHERE \"id\" = ?"),
                         sqlParams(std::int64_t{enabled ? 1 : 0}, id));
  co_return outcome.changes > 0;
}

QCoro::Task<bool> SubscriptionDao::urlExists(QString url, std::optional<std::int64_t> excludingId) {
  QString sql = QStringLiteral("SELECT \"id\" FROM \"subscription\" WHERE \"url\" = ?");
  SqlParams params{url};
  // The condition and its value are added together, to keep placeholders and parameters in step.
  if (excludingId) {
    sql += QStringLiteral(" AND \"id\" <> ?");
    params.push_back(*excludingId);
  }
  const SqlResult result = co_await ex_.select(sql, params);
  // More than one match throws StateError and does not count as true.
  if (result.size() > 1) throw StateError("Expected at most one row, got " + std::to_string(result.size()));
  co_return !result.empty();
}

// Parameters follow the placeholders: the subscription, the two types, then the kept ids. The ids
// travel as one JSON array, such as [3,5], so the SQL text is the same for any number of them and
// one cached statement serves all.
QCoro::Task<std::int64_t> SubscriptionDao::deleteConfigs(std::int64_t subId, QSet<std::int64_t> keepIds) {
  QString sql =
      QStringLiteral("DELETE FROM \"core_config\" WHERE \"sub_id\" = ? AND %1 AND \"favorite\" = 0").arg(ownedTypes);
  SqlParams params{subId};
  for (SqlValue& name : ownedTypeNames()) params.push_back(std::move(name));
  if (!keepIds.isEmpty()) {
    sql += QStringLiteral(" AND \"id\" NOT IN (SELECT \"value\" FROM json_each(?))");
    params.push_back(idArray(std::vector<std::int64_t>(keepIds.begin(), keepIds.end())));
  }
  const SqlWriteOutcome outcome = co_await ex_.write(sql, params);
  co_return outcome.changes;
}

QCoro::Task<std::int64_t> SubscriptionDao::deleteRow(std::int64_t id) {
  // Ids below 1 are answered without a job for the worker.
  if (id < 1) co_return 0;
  // The subscription and its server rows in one worker job with its own transaction.
  auto job = [id](SqliteConnection& connection) {
    const SqlWriteOutcome deleted =
        connection.execute(QStringLiteral("DELETE FROM \"subscription\" WHERE \"id\" = ?"), sqlParams(id));
    // Server rows go only if the subscription existed. Favourites are deleted as well here, unlike
    // in deleteConfigs().
    if (deleted.changes > 0) {
      SqlParams params{id};
      for (SqlValue& name : ownedTypeNames()) params.push_back(std::move(name));
      connection.execute(QStringLiteral("DELETE FROM \"core_config\" WHERE \"sub_id\" = ? AND %1").arg(ownedTypes),
                         params);
    }
    // Counts the subscription row alone, not the server rows.
    return deleted.changes;
  };
  co_return co_await ex_.writeJob(std::move(job));
}

QCoro::Task<std::int64_t> SubscriptionDao::clear() {
  const SqlWriteOutcome outcome = co_await ex_.write(QStringLiteral("DELETE FROM \"subscription\""));
  co_return outcome.changes;
}

}  // namespace tovik
