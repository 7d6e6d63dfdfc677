#include "core/db/schema_migrator.h"

#include <functional>

#include "core/db/schema.h"
#include "core/db/sqlite_connection.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"

namespace tovik {

namespace {

void inTransaction(SqliteConnection& connection, const std::function<void()>& steps) {
  connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
  try {
    steps();
    connection.execute(QStringLiteral("COMMIT TRANSACTION"));
  } catch (...) {
    try {
      connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
    } catch (...) {
      // The step's failure is the one to report; closing the connection rolls back the rest.
      logHandledFailure("Schema upgrade rollback");
    }
    throw;
  }
}

void createTable(SqliteConnection& connection, const QString& table) {
  connection.execute(Schema::table(table).createStatement());
}

void addColumn(SqliteConnection& connection, const QString& table, const QString& column) {
  connection.execute(
      QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2").arg(table, Schema::table(table).column(column).definition));
}

void addColumns(SqliteConnection& connection, const QString& table, std::initializer_list<const char*> columns) {
  for (const char* column : columns) addColumn(connection, table, QString::fromLatin1(column));
}

void dropColumn(SqliteConnection& connection, const QString& table, const QString& column) {
  connection.execute(QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(table, column));
}

void setUserVersion(SqliteConnection& connection, std::int64_t version) {
  // A pragma takes no bound parameter; the version is our own integer, never outside input.
  connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

}  // namespace

std::int64_t SchemaMigrator::migrate(SqliteConnection& connection) {
  const std::int64_t stored = connection.userVersion();
  if (stored == 0) {
    create(connection);
  } else if (stored != Schema::version) {
    upgrade(connection, stored, Schema::version);
  }
  return stored;
}

void SchemaMigrator::create(SqliteConnection& connection) {
  inTransaction(connection, [&] {
    const SqlResult tables = connection.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    if (!tables.empty()) throw StateError("Unsupported database schema");
    for (const TableDefinition& table : Schema::tables()) connection.execute(table.createStatement());
    setUserVersion(connection, Schema::version);
  });
}

void SchemaMigrator::upgrade(SqliteConnection& connection, std::int64_t from, std::int64_t to) {
  // Checked before the transaction starts, so a file of a newer application is not written.
  if (from < 1 || from > 15 || to != Schema::version) throw StateError("Unsupported database schema upgrade");
  const QString coreConfig = QStringLiteral("core_config");
  const QString subscription = QStringLiteral("subscription");
  inTransaction(connection, [&] {
    if (from < 3) {
      // Version 2 already had the age keys; both lacked the later tables and the favourite flag.
      if (from == 1) addColumns(connection, subscription, {"age_secret_key", "age_public_key"});
      dropColumn(connection, subscription, QStringLiteral("count"));
      dropColumn(connection, subscription, QStringLiteral("expanded"));
      addColumn(connection, coreConfig, QStringLiteral("favorite"));
      createTable(connection, QStringLiteral("routing_profile"));
      createTable(connection, QStringLiteral("connection_config"));
      connection.execute(QStringLiteral("UPDATE \"core_config\" SET \"delay\" = ? WHERE \"type\" = ?"),
                         {std::int64_t{9000}, QStringLiteral("outbound")});
    }
    if (from < 4) addColumns(connection, subscription, {"hwid_enabled", "hwid"});
    if (from < 5) {
      // routing_profile made by the step above already has the flag; geo_data is older than
      // every version and gets the installed flag in all of them.
      if (from >= 3) addColumn(connection, QStringLiteral("routing_profile"), QStringLiteral("advanced"));
      addColumn(connection, QStringLiteral("geo_data"), QStringLiteral("installed"));
    }
    if (from < 6) {
      addColumns(connection, subscription,
                 {"upload_bytes", "download_bytes", "total_bytes", "expire_timestamp", "user_info_updated_at"});
    }
    if (from < 7) {
      // The country code existed only in versions 3 to 6; panel and mode are new to all.
      if (from >= 3) dropColumn(connection, coreConfig, QStringLiteral("country_code"));
      addColumns(connection, subscription, {"panel", "mode"});
    }
    if (from < 8) addColumn(connection, subscription, QStringLiteral("user_agent"));
    if (from < 9) {
      createTable(connection, QStringLiteral("manual_server_group"));
      addColumns(connection, coreConfig, {"manual_group_id", "manual_sort_order"});
    }
    if (from < 10) addColumns(connection, subscription, {"announce", "profile_title", "support_url"});
    if (from < 11) addColumns(connection, subscription, {"web_page_url", "update_interval_hours", "notify_expire"});
    if (from < 12) addColumn(connection, subscription, QStringLiteral("collapse_locked"));
    if (from < 13) {
      addColumns(connection, subscription,
                 {"color_profile", "profile_logo", "profile_logo_data", "appearance_enabled"});
    }
    if (from < 14) addColumn(connection, subscription, QStringLiteral("pending_migration_url"));
    if (from < 15) addColumn(connection, subscription, QStringLiteral("fallback_domain"));
    if (from < 16) addColumns(connection, subscription, {"announce_url", "profile_description"});
    setUserVersion(connection, to);
  });
}

}  // namespace tovik
