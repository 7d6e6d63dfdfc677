// Creation of a new file: the six tables with their exact definitions, in order, at version 16.
#include <gtest/gtest.h>

#include "db_test_support.h"

namespace tovik::test {
namespace {

// Reads the layout of a newly created database back through plain SQL and compares it with literal
// texts, then checks opening by path and use after closing. Every call goes through run(), which
// turns a database task into its plain result or its exception. Two tests use the database of the
// DbTest fixture; the folder test makes its own beside it.
class SchemaTest : public DbTest {};

TEST_F(SchemaTest, NewFileHasTheSixTablesWithTheirExactDefinitionsAtVersion16) {
  // AUTOINCREMENT makes SQLite add its own sqlite_sequence table, which the name filter keeps out
  // of the result. Ordering by rowid gives the tables in the order they were created, as nothing
  // has been dropped from a new file.
  const SqlResult tables = run(db().select(QStringLiteral(
      "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")));
  // SQLite keeps each statement without its IF NOT EXISTS.
  const std::vector<std::pair<QString, QString>> expected{
      {"core_config",
       R"(CREATE TABLE "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL, "manual_group_id" INTEGER NULL, "manual_sort_order" INTEGER NOT NULL DEFAULT 0, "favorite" INTEGER NOT NULL DEFAULT 0 CHECK ("favorite" IN (0, 1))))"},
      {"subscription",
       R"(CREATE TABLE "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "user_agent" TEXT NULL, "panel" TEXT NOT NULL DEFAULT 'generic', "mode" TEXT NOT NULL DEFAULT 'appManaged', "age_secret_key" TEXT NULL, "age_public_key" TEXT NULL, "hwid_enabled" INTEGER NOT NULL DEFAULT 0 CHECK ("hwid_enabled" IN (0, 1)), "hwid" TEXT NULL, "timestamp" INTEGER NOT NULL, "upload_bytes" INTEGER NULL, "download_bytes" INTEGER NULL, "total_bytes" INTEGER NULL, "expire_timestamp" INTEGER NULL, "user_info_updated_at" INTEGER NULL, "announce" TEXT NULL, "announce_url" TEXT NULL, "profile_description" TEXT NULL, "profile_title" TEXT NULL, "support_url" TEXT NULL, "web_page_url" TEXT NULL, "update_interval_hours" INTEGER NULL, "notify_expire" INTEGER NOT NULL DEFAULT 0 CHECK ("notify_expire" IN (0, 1)), "collapse_locked" INTEGER NOT NULL DEFAULT 0 CHECK ("collapse_locked" IN (0, 1)), "color_profile" TEXT NULL, "profile_logo" TEXT NULL, "profile_logo_data" BLOB NULL, "appearance_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("appearance_enabled" IN (0, 1)), "pending_migration_url" TEXT NULL, "fallback_domain" TEXT NULL))"},
      {"geo_data",
       R"(CREATE TABLE "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL, "installed" INTEGER NOT NULL DEFAULT 1 CHECK ("installed" IN (0, 1))))"},
      {"routing_profile",
       R"(CREATE TABLE "routing_profile" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "advanced" INTEGER NOT NULL DEFAULT 0 CHECK ("advanced" IN (0, 1)), "data" TEXT NOT NULL))"},
      {"connection_config",
       R"(CREATE TABLE "connection_config" ("id" INTEGER NOT NULL DEFAULT 1, "configuration_json" TEXT NOT NULL DEFAULT '{}', PRIMARY KEY ("id"), CHECK (id = 1)))"},
      {"manual_server_group",
       R"(CREATE TABLE "manual_server_group" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "sort_order" INTEGER NOT NULL DEFAULT 0))"},
  };
  // The loop indexes the result by the expected count, so a shorter result has to stop the test
  // here.
  ASSERT_EQ(tables.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::get<QString>(tables.rows()[i][0]), expected[i].first);
    // The texts must match to the last space and quote, so a change to a table definition needs
    // the same change in the list above.
    EXPECT_EQ(std::get<QString>(tables.rows()[i][1]), expected[i].second);
  }
  EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 16);
}

TEST_F(SchemaTest, OpeningCreatesTheMissingFolder) {
  // Neither a nor b exists in the temporary folder yet, so two levels have to be made.
  auto nested = AppDatabase::createForFile(dir_.file(QStringLiteral("a/b/db.sqlite")));
  // A statement has to finish before the file is looked for, so the check holds whether the file
  // is made on creation or on first use.
  run(nested->select(QStringLiteral("SELECT 1")));
  EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("a/b/db.sqlite"))));
  run(nested->close());
}

TEST_F(SchemaTest, StatementsOnAClosedDatabaseFail) {
  run(db().close());
  // SELECT 1 needs no table, so only the closed state can make it fail.
  EXPECT_THROW(run(db().select(QStringLiteral("SELECT 1"))), StateError);
}

}  // namespace
}  // namespace tovik::test
