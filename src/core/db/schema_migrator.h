#pragma once

// Brings an opened file to the current schema: creates the tables in an empty file, upgrades
// versions 1 to 15 step by step in one transaction, and refuses anything else untouched.

#include <cstdint>

namespace tovik {

class SqliteConnection;

class SchemaMigrator {
 public:
  // Returns the user version the file had before. Fails with a StateError for a schema it
  // does not know, or with the SQLite error of a refused step; the file is then unchanged.
  static std::int64_t migrate(SqliteConnection& connection);

  static void create(SqliteConnection& connection);
  static void upgrade(SqliteConnection& connection, std::int64_t from, std::int64_t to);
};

}  // namespace tovik
