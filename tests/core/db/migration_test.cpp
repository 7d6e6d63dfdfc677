// Upgrades of older files: every fixture version ends with exactly the schema of a new file,
// keeps every row, and passes the integrity check; refused and failed upgrades change nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMap>

#include "core/db/age_key_protection.h"
#include "core/db/schema.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

using TableRows = QMap<std::int64_t, QMap<QString, SqlValue>>;

// Every row of every table of a file, read directly, keyed by table, id and column.
QMap<QString, TableRows> snapshot(const QString& file) {
  SqliteConnection connection(file);
  QMap<QString, TableRows> tables;
  // The names SQLite reserves for itself are left out: sqlite_sequence, for one, has no id column,
  // which the row key below needs.
  const SqlResult names = connection.query(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
  for (const auto& name : names.rows()) {
    const QString table = std::get<QString>(name[0]);
    // A table name cannot be bound as a parameter, so it goes into the text as a quoted
    // identifier. SELECT * takes whatever columns the file has, so old and new files need no
    // column lists.
    const SqlResult rows = connection.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
    for (const auto& row : rows.rows()) {
      QMap<QString, SqlValue> columns;
      for (std::size_t i = 0; i < rows.columns().size(); ++i) columns.insert(rows.columns()[i], row[i]);
      tables[table].insert(std::get<std::int64_t>(columns.value(QStringLiteral("id"))), columns);
    }
    // A table without rows still gets an entry, so the upgrade test visits it and notices rows
    // that an upgrade added.
    if (!tables.contains(table)) tables.insert(table, {});
  }
  return tables;
}

// The schema as SQLite reports it: the entries of sqlite_master and, per table, its columns
// (name, type, NOT NULL, default, key) regardless of their order, plus the table's SQL text.
struct SchemaShape {
  // One line per entry: type, name and owning table. Indexes are compared by these three alone,
  // since the SQL text is kept for tables only.
  QStringList entries;
  QMap<QString, QStringList> columns;
  QMap<QString, QString> sql;
};

SchemaShape shapeOf(const QString& file) {
  SqliteConnection connection(file);
  SchemaShape shape;
  const SqlResult master = connection.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
  for (const auto& row : master.rows()) {
    const QString name = std::get<QString>(row[1]);
    shape.entries << std::get<QString>(row[0]) + QStringLiteral(" ") + name + QStringLiteral(" ") +
                         std::get<QString>(row[2]);
    if (std::get<QString>(row[0]) == QLatin1String("table")) shape.sql.insert(name, SqlCodec<QString>::read(row[3]));
  }
  // sqlite_master follows the order of creation, which may differ between an upgraded file and a
  // new one.
  shape.entries.sort();
  for (const QString& table : shape.sql.keys()) {
    const SqlResult info = connection.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                                           "pragma_table_info(?)"),
                                            {table});
    QStringList columns;
    for (const auto& row : info.rows()) {
      // A column a declared INTEGER NOT NULL DEFAULT 0 becomes a|INTEGER|1|0|0. The marker for a
      // missing default keeps it apart from DEFAULT NULL, which SQLite reports as the text NULL.
      columns << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(std::get<QString>(row[0]), std::get<QString>(row[1]))
                     .arg(std::get<std::int64_t>(row[2]))
                     .arg(isSqlNull(row[3]) ? QStringLiteral("<null>") : std::get<QString>(row[3]))
                     .arg(std::get<std::int64_t>(row[4]));
    }
    // ALTER TABLE appends an added column at the end, while a new file may declare it elsewhere;
    // sorting makes the two lists comparable.
    columns.sort();
    shape.columns.insert(table, columns);
  }
  return shape;
}

// Derives, from the current definition, the value an old row should show in a column its file
// lacked. The first word after " DEFAULT " (9 characters) is the literal: DEFAULT 'generic' gives
// the text generic, DEFAULT 0 CHECK (...) the integer 0. The literal must therefore contain no
// space.
SqlValue defaultOf(const QString& table, const QString& column) {
  const QString definition = Schema::table(table).column(column).definition;
  const qsizetype at = definition.indexOf(QStringLiteral(" DEFAULT "));
  // A column added without a default holds NULL in the rows that already exist.
  if (at < 0) return std::monostate{};
  QString literal = definition.mid(at + 9).section(QLatin1Char(' '), 0, 0);
  if (literal.startsWith(QLatin1Char('\''))) return literal.mid(1, literal.size() - 2);
  return std::int64_t{literal.toLongLong()};
}

// The version names the test and selects the expectations that depend on the age of the file.
struct UpgradeCase {
  const char* fixture;
  int version;
};

class UpgradeTest : public DbTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeTest, EndsWithTheCurrentSchemaKeepsEveryRowAndPassesTheIntegrityCheck) {
  const UpgradeCase c = GetParam();
  runSqlite(file(), fixtureScript(QString::fromLatin1(c.fixture)));
  const auto before = snapshot(file());
  // A script that created no table would leave the row comparison below with nothing to compare.
  ASSERT_EQ(before.size() > 0, true);

  // The upgrade runs with the first statement sent through db(), so a trivial query is enough to
  // start it. The old rows must be captured before this point.
  run(db().select(QStringLiteral("SELECT 1")));
  run(db().close());

  // The expected schema comes from a file the same code creates from nothing, so it follows schema
  // changes without being listed here.
  TempDir freshDir;
  auto fresh = AppDatabase::createForFile(freshDir.file(QStringLiteral("db.sqlite")));
  run(fresh->select(QStringLiteral("SELECT 1")));
  run(fresh->close());
  const SchemaShape expected = shapeOf(freshDir.file(QStringLiteral("db.sqlite")));
  const SchemaShape upgraded = shapeOf(file());
  EXPECT_EQ(upgraded.entries, expected.entries);
  EXPECT_EQ(upgraded.columns, expected.columns);
  // Defaults and CHECK constraints are not in table_info: every column definition of a new file
  // must stand word for word in the upgraded table.
  for (const TableDefinition& table : Schema::tables()) {
    for (const ColumnDefinition& column : table.columns) {
      EXPECT_TRUE(upgraded.sql.value(table.name).contains(column.definition))
          << table.name.toStdString() << ": " << column.definition.toStdString();
    }
  }

  SqliteConnection check(file());
  EXPECT_EQ(std::get<QString>(check.query(QStringLiteral("PRAGMA integrity_check")).rows().at(0).at(0)),
            QStringLiteral("ok"));
  // This number has to rise with the schema version, and so does the 17 of the "newer" refused
  // case, which is one above it.
  EXPECT_EQ(check.userVersion(), 16);

  const auto after = snapshot(file());
  // The loop walks the tables of the old file, so a table that the upgrade adds is checked by its
  // schema only.
  for (auto table = before.cbegin(); table != before.cend(); ++table) {
    const TableRows& rowsAfter = after.value(table.key());
    ASSERT_EQ(rowsAfter.size(), table->size()) << table.key().toStdString();
    for (auto row = table->cbegin(); row != table->cend(); ++row) {
      const auto& newRow = rowsAfter.value(row.key());
      // Going through the new row's columns leaves out those the upgrade dropped and includes
      // those it added, which the next test sends to defaultOf.
      for (const QString& column : newRow.keys()) {
        const SqlValue value = newRow.value(column);
        const QString where = table.key() + "." + column + " of row " + QString::number(row.key());
        if (!row->contains(column)) {
          EXPECT_EQ(value, defaultOf(table.key(), column)) << where.toStdString();
        } else if (table.key() == "core_config" && column == "delay" && c.version < 3 &&
                   std::get<QString>(row->value("type")) == "outbound") {
          // Among the fixtures this concerns version 1: its outbound rows must end with a delay of
          // 9000 whatever they held, while rows of other types must keep theirs.
          EXPECT_EQ(value, SqlValue(std::int64_t{9000})) << where.toStdString();
        } else if (column == "age_secret_key" && !isSqlNull(value)) {
          // Older files hold the key in the clear; the upgrade stores it protected.
          EXPECT_TRUE(AgeKeyProtection::isProtected(std::get<QString>(value)));
          EXPECT_EQ(AgeKeyProtection::read(std::get<QString>(value)).key, std::get<QString>(row->value(column)));
        } else {
          EXPECT_EQ(value, row->value(column)) << where.toStdString();
        }
      }
    }
  }

  // And the rows read through the records without a failure.
  auto reopened = AppDatabase::createForFile(file());
  const auto subscriptions = run(SubscriptionDao(*reopened).allRows());
  EXPECT_EQ(static_cast<qsizetype>(subscriptions.size()), after.value("subscription").size());
  const auto servers = run(CoreConfigDao(*reopened).allRowsBySubId(0));
  // Each fixture must therefore contain at least one server with sub_id 0.
  EXPECT_FALSE(servers.empty());
  run(reopened->close());
}

INSTANTIATE_TEST_SUITE_P(Versions, UpgradeTest,
                         ::testing::Values(UpgradeCase{"version_1.sql", 1}, UpgradeCase{"version_3.sql", 3},
                                           UpgradeCase{"version_4.sql", 4}, UpgradeCase{"version_7.sql", 7},
                                           UpgradeCase{"version_15.sql", 15}),
                         [](const auto& info) { return "version" + std::to_string(info.param.version); });

class MigrationTest : public DbTest {};

// The first statement triggers the upgrade and gets its error; a different query afterwards must
// get the same message. The dump taken before and after then shows that the steps already done
// were rolled back.
TEST_F(MigrationTest, AFailingStepUndoesTheWholeUpgradeAndEveryLaterStatementFailsAlike) {
  runSqlite(file(), fixtureScript(QStringLiteral("version_2_without_expanded.sql")));
  const QString before = dumpOf(file());

  std::string first;
  try {
    run(db().select(QStringLiteral("SELECT 1")));
    // FAIL returns from the test at once, so the catch block below sees only exceptions thrown by
    // the database.
    FAIL() << "the upgrade should fail";
  } catch (const SqliteError& error) {
    first = error.message();
  }
  EXPECT_THAT(first, ::testing::HasSubstr("expanded"));
  try {
    run(SubscriptionDao(db()).allRows());
    FAIL() << "the failure should be remembered";
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.message(), first);
  }
  run(db().close());
  // The column "count", dropped before the failing step, is back; the version is still 2.
  EXPECT_EQ(dumpOf(file()), before);
  // These two checks look at the dump from before, to prove that it covers columns and version;
  // without that, the equality above would say nothing about either.
  EXPECT_TRUE(before.contains(QStringLiteral("\"count\"")));
  EXPECT_TRUE(before.trimmed().endsWith(QStringLiteral("2")));
}

struct RefusedCase {
  const char* name;
  const char* script;
  const char* message;
};

class RefusedSchemaTest : public DbTest, public ::testing::WithParamInterface<RefusedCase> {};

// Comparing bytes is stricter than comparing dumps: even a write that leaves the content the same
// would show.
TEST_P(RefusedSchemaTest, IsRefusedAndTheFileKeptByteForByte) {
  runSqlite(file(), GetParam().script);
  const QByteArray before = bytesOf(file());
  // The second attempt shows that a refusal lasts and that a later statement does not slip through
  // to the file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      run(db().select(QStringLiteral("SELECT 1")));
      FAIL() << "the schema should be refused";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), GetParam().message);
    }
  }
  run(db().close());
  EXPECT_EQ(bytesOf(file()), before);
}

// A script that sets no user_version leaves it at 0, as in an empty file, so only its content
// tells the "unversioned" case from a new database. It has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Schemas, RefusedSchemaTest,
    ::testing::Values(
        RefusedCase{"newer", "CREATE TABLE \"core_config\" (\"id\" INTEGER); PRAGMA user_version = 17;",
                    "Unsupported database schema upgrade"},
        RefusedCase{"negative", "CREATE TABLE t (a); PRAGMA user_version = -1;", "Unsupported database schema upgrade"},
        RefusedCase{"unversioned", "CREATE TABLE x (a); INSERT INTO x VALUES (1);", "Unsupported database schema"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first read creates the file with the current schema. Opening it again and reading must then
// add nothing, not even a default row for the connection settings.
TEST_F(MigrationTest, ACurrentFileIsNotWrittenByOpeningAndReading) {
  run(SubscriptionDao(db()).allRows());
  run(db().close());
  const QByteArray before = bytesOf(file());
  auto again = AppDatabase::createForFile(file());
  run(CoreConfigDao(*again).allActiveServerRows());
  run(ConnectionConfigDao(*again).read());
  run(again->close());
  EXPECT_EQ(bytesOf(file()), before);
}

}  // namespace
}  // namespace tovik::test
