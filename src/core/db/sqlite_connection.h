#pragma once

// A thin owner of one sqlite3 handle. It is used from one thread only (the database worker):
// every statement is prepared once, cached, and given its values as bound parameters.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/db/sql_result.h"
#include "core/db/sql_row_view.h"
#include "core/db/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tovik {

// What a writing statement did: rows changed, the last inserted row id, and the tables it may
// have written (taken from SQLite's authorizer when the statement was prepared).
struct SqlWriteOutcome {
  std::int64_t changes = 0;
  std::int64_t lastInsertRowId = 0;
  QSet<QString> tables;
};

class SqliteConnection {
 public:
  // Opens (and creates when absent) the file for reading and writing, through the named SQLite
  // file layer (by default the one that gathers the journal's writes). Fails with SqliteError.
  explicit SqliteConnection(const QString& file, const char* vfs = nullptr);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  SqlResult query(const QString& sql, const SqlParams& params = {});
  // A query whose rows are handed one by one to the reader, in place, without an SqlResult.
  void queryEach(const QString& sql, const SqlParams& params, const std::function<void(const SqlRowView&)>& reader);
  SqlWriteOutcome execute(const QString& sql, const SqlParams& params = {});

  // The values of one row of executeMany, each bound straight from its source (texts are kept
  // as UTF-8 until the row is stepped, so SQLite need not copy them first).
  class Binder {
   public:
    void value(int index, const SqlValue& value);
    // The same for one kind of value, without a value to hold it first.
    void text(int index, QStringView text);
    void integer(int index, std::int64_t number);
    void null(int index);

   private:
    friend class SqliteConnection;
    Binder(SqliteConnection& connection, sqlite3_stmt* statement) : connection_(connection), statement_(statement) {}
    SqliteConnection& connection_;
    sqlite3_stmt* statement_;
    std::vector<QByteArray> texts_;  // one per parameter
  };
  // One writing statement run once per row, prepared and looked up once, each row's values given
  // by bindRow (indexes from 0): a batch of thousands of rows without a value list per row. The
  // last inserted id after each row, in order.
  std::vector<std::int64_t> executeMany(const QString& sql, std::size_t rows,
                                        const std::function<void(std::size_t row, Binder& values)>& bindRow);

  std::int64_t userVersion();

  // Gives back the page cache's pages that no statement holds (they are read again from the file
  // when needed); the bytes given back.
  std::int64_t releaseCacheMemory();

  // Whether a transaction is open (SQLite is not in autocommit mode).
  bool inTransaction() const;
  // A number that moves on whenever the main database file changes: a commit of this connection
  // or, seen from the next statement that locks the file, of any other. Rows read while it held
  // a value are still as read while it holds it.
  std::uint32_t dataVersion();
  // The tables written since the last call.
  QSet<QString> takeWrittenTables() { return std::exchange(written_, {}); }

  // How long a statement waits for another connection's lock before it fails with "database
  // is locked".
  static constexpr std::chrono::milliseconds busyTimeout{5000};

  // Tests: a hook called with every statement before it runs, on the worker thread; it may
  // throw to make the statement fail. Nothing removes the hook.
  static void setStatementHookForTesting(std::function<void(const QString& sql)> hook);

 private:
  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    QSet<QString> writes;
  };
  Prepared& prepare(const QString& sql);
  void bind(sqlite3_stmt* statement, const SqlParams& params);
  [[noreturn]] void fail(int code);
  static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Prepared> cache_;
  QSet<QString>* recording_ = nullptr;
  QSet<QString> written_;
};

}  // namespace tovik
