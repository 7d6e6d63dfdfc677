/*
 * Builds each SQL statement on the geo_data table from shared text pieces and runs it through the
 * executor held by reference. Reads of one row go through selectSingle, reads of several through
 * selectRecords, and deletes through deleteWhere. The stream methods give a QueryWatch the table
 * name and a callable that runs the matching read on a new object through daoCall, so a watch does
 * not depend on this object staying alive. A task started directly does: this object and its
 * executor must outlive it.
 */
#include "core/db/geo_data_dao.h"

#include "core/db/app_database.h"
#include "core/db/dao_support.h"

namespace tovik {

namespace {
const QString select = QStringLiteral("SELECT * FROM \"geo_data\"");
// A bare condition without WHERE, so it can stand alone or follow an AND. A NULL would not match,
// since NULL <> 0 is not true in SQL.
const QString installed = QStringLiteral("\"installed\" <> 0");
}  // namespace

QCoro::Task<std::optional<GeoDataData>> GeoDataDao::searchRow(std::int64_t id) {
  co_return co_await selectSingle<GeoDataTable>(ex_, select + QStringLiteral(" WHERE \"id\" = ?"), sqlParams(id));
}

QCoro::Task<std::optional<GeoDataData>> GeoDataDao::searchRowByName(QString name) {
  co_return co_await selectSingle<GeoDataTable>(ex_, select + QStringLiteral(" WHERE \"name\" = ?"), sqlParams(name));
}

QCoro::Task<std::vector<GeoDataData>> GeoDataDao::allRows() {
  co_return co_await selectRecords<GeoDataTable>(ex_, select + QStringLiteral(" WHERE \"id\" > 0"));
}

QCoro::Task<std::vector<GeoDataData>> GeoDataDao::allSources() {
  co_return co_await selectRecords<GeoDataTable>(ex_, select);
}

std::unique_ptr<QueryWatch<std::vector<GeoDataData>>> GeoDataDao::allSourcesStream(QObject* parent) {
  AppDatabase* db = &ex_.database();
  return std::make_unique<QueryWatch<std::vector<GeoDataData>>>(
      *db, QSet<QString>{QStringLiteral("geo_data")},
      [](SqlExecutor& ex) { return daoCall(ex, &GeoDataDao::allSources); }, false, parent);
}

QCoro::Task<std::vector<GeoDataData>> GeoDataDao::publishedRows() {
  co_return co_await selectRecords<GeoDataTable>(ex_, select + QStringLiteral(" WHERE ") + installed);
}

std::unique_ptr<QueryWatch<std::vector<GeoDataData>>> GeoDataDao::publishedRowsStream(QObject* parent) {
  AppDatabase* db = &ex_.database();
  return std::make_unique<QueryWatch<std::vector<GeoDataData>>>(
      *db, QSet<QString>{QStringLiteral("geo_data")},
      [](SqlExecutor& ex) { return daoCall(ex, &GeoDataDao::publishedRows); }, false, parent);
}

// Empty when no row has the id, and also when the row exists but is not installed; a watcher
// cannot tell the two apart.
QCoro::Task<std::optional<GeoDataData>> GeoDataDao::publishedRow(std::int64_t id) {
  co_return co_await selectSingle<GeoDataTable>(ex_, select + QStringLiteral(" WHERE \"id\" = ? AND ") + installed,
                                                sqlParams(id));
}

std::unique_ptr<QueryWatch<std::optional<GeoDataData>>> GeoDataDao::watchPublishedRow(std::int64_t id,
                                                                                      QObject* parent) {
  AppDatabase* db = &ex_.database();
  // The id is captured by value because the query can run after this method has returned.
  return std::make_unique<QueryWatch<std::optional<GeoDataData>>>(
      *db, QSet<QString>{QStringLiteral("geo_data")},
      [id](SqlExecutor& ex) { return daoCall(ex, &GeoDataDao::publishedRow, id); }, false, parent);
}

QCoro::Task<std::int64_t> GeoDataDao::insertRow(GeoDataCompanion row) {
  co_return co_await insertStatement(ex_, GeoDataTable::instance().insertStatement(row));
}

QCoro::Task<bool> GeoDataDao::updateRow(GeoDataData row) {
  SqlStatement statement = GeoDataTable::instance().updateStatement(row);
  const SqlWriteOutcome outcome = co_await ex_.write(std::move(statement.sql), std::move(statement.params));
  co_return outcome.changes > 0;
}

// The condition is appended as it stands, so it must begin with a space and carry its own WHERE,
// with values bound through params. An empty condition deletes every row, built-in sources
// included.
QCoro::Task<std::int64_t> GeoDataDao::deleteWhere(QString condition, SqlParams params) {
  const SqlWriteOutcome outcome =
      co_await ex_.write(QStringLiteral("DELETE FROM \"geo_data\"") + condition, std::move(params));
  co_return outcome.changes;
}

QCoro::Task<std::int64_t> GeoDataDao::deleteRow(std::int64_t id) {
  co_return co_await deleteWhere(QStringLiteral(" WHERE \"id\" = ?"), sqlParams(id));
}

QCoro::Task<std::int64_t> GeoDataDao::clearCustom() {
  co_return co_await deleteWhere(QStringLiteral(" WHERE \"id\" > 0"));
}

// Goes by the installed flag alone: installed rows with ids -1 and 5 are both deleted, while an
// uninstalled row 7 stays.
QCoro::Task<std::int64_t> GeoDataDao::clearPublished() {
  co_return co_await deleteWhere(QStringLiteral(" WHERE ") + installed);
}

QCoro::Task<std::int64_t> GeoDataDao::clear() { co_return co_await deleteWhere(QString()); }

}  // namespace tovik
