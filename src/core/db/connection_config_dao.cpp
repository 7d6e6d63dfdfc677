/*
 * Keeps one configuration text in row 1, with the default standing in while the table is empty.
 * Reads never insert that default; commit does, so that its closing update has a row to change.
 */
#include "core/db/connection_config_dao.h"

#include "core/db/app_database.h"
#include "core/db/dao_support.h"
#include "core/db/transaction.h"

namespace tovik {

const QString ConnectionConfigDao::defaultConfigurationJson =
    QStringLiteral("{\"connection\":{\"trafficMode\":\"allVpn\"}}");

ConnectionConfigData ConnectionConfigDao::defaultRow() { return {1, defaultConfigurationJson}; }

QCoro::Task<ConnectionConfigData> ConnectionConfigDao::read() {
  const auto row =
      co_await selectSingle<ConnectionConfigTable>(ex_, QStringLiteral("SELECT * FROM \"connection_config\""));
  co_return row.value_or(defaultRow());
}

std::unique_ptr<QueryWatch<ConnectionConfigData>> ConnectionConfigDao::watch(QObject* parent) {
  // The watch is tied to the database rather than to ex_, which may be a transaction that ends
  // before the watch does; each run gets its own executor.
  AppDatabase* db = &ex_.database();
  return std::make_unique<QueryWatch<ConnectionConfigData>>(
      *db, QSet<QString>{QStringLiteral("connection_config")},
      [](SqlExecutor& ex) { return daoCall(ex, &ConnectionConfigDao::read); }, false, parent);
}

QCoro::Task<void> ConnectionConfigDao::commit(QString configurationJson, AssetWriter writeAssets) {
  co_await ex_.transaction([&](Transaction& tx) -> QCoro::Task<void> {
    // A row 1 already stored is left as it is, so the writer still sees the old text.
    co_await tx.write(QStringLiteral("INSERT OR IGNORE INTO \"connection_config\" (\"id\", \"configuration_json\") "
                                     "VALUES (?, ?)"),
                      sqlParams(std::int64_t{1}, defaultConfigurationJson));
    if (writeAssets) co_await writeAssets(tx);
    const SqlWriteOutcome stored = co_await tx.write(
        QStringLiteral("UPDATE \"connection_config\" SET \"configuration_json\" = ? WHERE \"id\" = ?"),
        sqlParams(configurationJson, std::int64_t{1}));
    // SQLite counts a matched row even when its text is unchanged, so zero means the writer
    // removed row 1; throwing rolls back its writes too.
    if (stored.changes != 1) throw StateError("Connection configuration is missing");
  });
}

QCoro::Task<void> ConnectionConfigDao::reset() {
  co_await ex_.write(QStringLiteral("DELETE FROM \"connection_config\""));
}

}  // namespace tovik
