/*
 * Builds the table definitions once and hands them out by name. Small helpers write the SQL text
 * of each column, buildTables groups them into tables, and createStatement joins a table's texts
 * into its CREATE statement. The migrator takes single column texts from here for ALTER TABLE, so
 * an edit to a column reaches new files and later upgrades, but not a file that already has the
 * column.
 */
#include "core/db/schema.h"

#include <QStringList>

#include "core/errors/errors.h"

namespace tovik {

namespace {

ColumnDefinition idColumn() {
  // AUTOINCREMENT keeps SQLite from giving a deleted row's id to a new row, so a leftover
  // manual_group_id cannot come to mean another group.
  return {QStringLiteral("id"), QStringLiteral("\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT")};
}

// Writes no default, so an insert must supply a value when nullable is false. SQLite also refuses
// to add a NOT NULL column without a default to an existing table: a column meant for an upgrade
// must be nullable here or come from withDefault or boolean.
ColumnDefinition plain(const char* name, const char* type, bool nullable) {
  const QString column = QString::fromLatin1(name);
  return {column,
          QStringLiteral("\"%1\" %2 %3")
              .arg(column, QString::fromLatin1(type), nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"))};
}

// The default goes into the SQL as it stands, so a text needs its own single quotes: "'generic'"
// becomes DEFAULT 'generic', while "0" becomes the number 0.
ColumnDefinition withDefault(const char* name, const char* type, const char* defaultLiteral) {
  const QString column = QString::fromLatin1(name);
  return {column, QStringLiteral("\"%1\" %2 NOT NULL DEFAULT %3")
                      .arg(column, QString::fromLatin1(type), QString::fromLatin1(defaultLiteral))};
}

// SQLite has no boolean storage type, so the CHECK holds the integer to 0 or 1. For "installed"
// and true the text is "installed" INTEGER NOT NULL DEFAULT 1 CHECK ("installed" IN (0, 1)).
ColumnDefinition boolean(const char* name, bool defaultValue) {
  const QString column = QString::fromLatin1(name);
  return {column, QStringLiteral("\"%1\" INTEGER NOT NULL DEFAULT %2 CHECK (\"%1\" IN (0, 1))")
                      .arg(column, defaultValue ? QStringLiteral("1") : QStringLiteral("0"))};
}

std::vector<TableDefinition> buildTables() {
  std::vector<TableDefinition> tables;
  // No foreign key ties sub_id or manual_group_id to their tables, so the database neither rejects
  // an unknown id nor clears it when the group or subscription is deleted.
  tables.push_back({QStringLiteral("core_config"),
                    {idColumn(), plain("name", "TEXT", false), plain("type", "TEXT", false),
                     plain("tags", "TEXT", false), plain("data", "TEXT", true), plain("delay", "INTEGER", false),
                     plain("sub_id", "INTEGER", false), plain("manual_group_id", "INTEGER", true),
                     withDefault("manual_sort_order", "INTEGER", "0"), boolean("favorite", false)},
                    {}});
  // When an upgrade adds a column with a default, existing rows take that value: panel reads
  // 'generic' and appearance_enabled 1.
  tables.push_back({QStringLiteral("subscription"),
                    {idColumn(),
                     plain("name", "TEXT", false),
                     plain("url", "TEXT", false),
                     plain("user_agent", "TEXT", true),
                     withDefault("panel", "TEXT", "'generic'"),
                     withDefault("mode", "TEXT", "'appManaged'"),
                     plain("age_secret_key", "TEXT", true),
                     plain("age_public_key", "TEXT", true),
                     boolean("hwid_enabled", false),
                     plain("hwid", "TEXT", true),
                     plain("timestamp", "INTEGER", false),
                     plain("upload_bytes", "INTEGER", true),
                     plain("download_bytes", "INTEGER", true),
                     plain("total_bytes", "INTEGER", true),
                     plain("expire_timestamp", "INTEGER", true),
                     plain("user_info_updated_at", "INTEGER", true),
                     plain("announce", "TEXT", true),
                     plain("announce_url", "TEXT", true),
                     plain("profile_description", "TEXT", true),
                     plain("profile_title", "TEXT", true),
                     plain("support_url", "TEXT", true),
                     plain("web_page_url", "TEXT", true),
                     plain("update_interval_hours", "INTEGER", true),
                     boolean("notify_expire", false),
                     boolean("collapse_locked", false),
                     plain("color_profile", "TEXT", true),
                     plain("profile_logo", "TEXT", true),
                     plain("profile_logo_data", "BLOB", true),
                     boolean("appearance_enabled", true),
                     plain("pending_migration_url", "TEXT", true),
                     plain("fallback_domain", "TEXT", true)},
                    {}});
  tables.push_back(
      {QStringLiteral("geo_data"),
       {idColumn(), plain("name", "TEXT", false), plain("type", "TEXT", false), plain("url", "TEXT", false),
        plain("timestamp", "INTEGER", false), plain("category_count", "INTEGER", false),
        plain("rule_count", "INTEGER", false), boolean("installed", true)},
       {}});
  tables.push_back(
      {QStringLiteral("routing_profile"),
       {idColumn(), plain("name", "TEXT", false), boolean("advanced", false), plain("data", "TEXT", false)},
       {}});
  // The primary key and the CHECK together allow at most one row, with id 1.
  tables.push_back({QStringLiteral("connection_config"),
                    {withDefault("id", "INTEGER", "1"), withDefault("configuration_json", "TEXT", "'{}'")},
                    QStringLiteral("PRIMARY KEY (\"id\"), CHECK (id = 1)")});
  tables.push_back({QStringLiteral("manual_server_group"),
                    {idColumn(), plain("name", "TEXT", false), withDefault("sort_order", "INTEGER", "0")},
                    {}});
  return tables;
}

}  // namespace

QString TableDefinition::createStatement() const {
  QStringList parts;
  for (const ColumnDefinition& column : columns) parts << column.definition;
  // Constraints must follow the columns in SQL. An empty part would still get a separator from
  // join and leave a stray comma before the closing bracket.
  if (!tableConstraints.isEmpty()) parts << tableConstraints;
  // IF NOT EXISTS leaves a table of that name as it is, even when its columns differ; added
  // columns need an upgrade step.
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2);").arg(name, parts.join(QStringLiteral(", ")));
}

const ColumnDefinition& TableDefinition::column(const QString& columnName) const {
  for (const ColumnDefinition& column : columns) {
    if (column.name == columnName) return column;
  }
  // Names are compared exactly, including case. Throwing here makes a mistyped name in an upgrade
  // step roll back the whole upgrade.
  throw StateError("Unknown column " + name.toStdString() + "." + columnName.toStdString());
}

const std::vector<TableDefinition>& Schema::tables() {
  // Lives until the program ends, so the references that table and column return from it stay
  // valid.
  static const std::vector<TableDefinition> tables = buildTables();
  return tables;
}

const TableDefinition& Schema::table(const QString& name) {
  for (const TableDefinition& table : tables()) {
    if (table.name == name) return table;
  }
  throw StateError("Unknown table " + name.toStdString());
}

}  // namespace tovik
