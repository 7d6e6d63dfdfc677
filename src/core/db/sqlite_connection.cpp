/*
 * Runs SQL on one SQLite handle and reports failures as SqliteError. A query or write takes its
 * statement from the cache or prepares it, binds the parameters and steps to the end, while a
 * guard object resets the statement on every way out. During preparation the authorizer notes the
 * tables a statement writes, and these names gather in written_ after a completed run that changed
 * rows. The handle is opened without SQLite's own mutex, so calls must not overlap between
 * threads; only the test hook is shared by all connections and has a lock.
 */
#include "core/db/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/db/journal_gathering_vfs.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(const QString&)>& statementHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
std::atomic<bool> hookInstalled{false};
// The atomic flag spares each statement the lock while no hook is set. The hook is copied under
// the lock and called after it is released, so a hook that is slow, throws or sets another hook
// does not hold the mutex.
void runStatementHook(const QString& sql) {
  if (!hookInstalled.load(std::memory_order_acquire)) return;
  std::function<void(const QString&)> hook;
  {
    std::lock_guard lock(hookMutex());
    hook = statementHook();
  }
  if (hook) hook(sql);
}

// Resets a cached statement on every way out, so that a failed step never keeps a read lock.
struct StatementReset {
  sqlite3_stmt* statement;
  ~StatementReset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

SqliteConnection::SqliteConnection(const QString& file, const char* vfs) {
  const QByteArray path = file.toUtf8();
  // The journal's many small writes are gathered into few (journal_gathering_vfs.h).
  const int code =
      sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      vfs ? vfs : JournalGatheringVfs::name());
  // SQLite usually hands back a handle even when opening fails, and the error text lives in it, so
  // text and code are copied before the close. The close has to happen here because the destructor
  // does not run for a constructor that throws.
  if (code != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqliteError(extended, message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Another process reading or writing the file holds its lock briefly; wait for it instead of
  // failing at once.
  sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
  // SQLite keeps this pointer for as long as the handle is open, so the object must stay at its
  // address; the deleted copy operations see to that.
  sqlite3_set_authorizer(db_, &SqliteConnection::authorize, this);
}

SqliteConnection::~SqliteConnection() {
  // Statements go before the handle: sqlite3_close_v2 would otherwise keep the connection alive
  // until the last of them is finalized.
  for (auto& [sql, prepared] : cache_) sqlite3_finalize(prepared.statement);
  sqlite3_close_v2(db_);
}

// SQLite calls this while it compiles a statement, and for these three actions the first text is
// the table's name. It only listens: each action is allowed.
int SqliteConnection::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
  auto* connection = static_cast<SqliteConnection*>(self);
  if (connection->recording_ && a && (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)) {
    const QString table = QString::fromUtf8(a);
    // Schema changes show up as writes to SQLite's own tables, such as an insert into
    // sqlite_master for CREATE TABLE; these are not reported.
    if (!table.startsWith(QLatin1String("sqlite_"))) connection->recording_->insert(table);
  }
  return SQLITE_OK;
}

void SqliteConnection::fail(int code) {
  const int extended = sqlite3_extended_errcode(db_);
  throw SqliteError(extended ? extended : code, sqlite3_errmsg(db_));
}

// Finds the statement by its exact SQL text or compiles it. Entries stay until the connection
// closes, so SQL that varies should do so through parameters and not through values written into
// the text. The returned reference stays valid when further statements are added, since an
// unordered_map does not move its elements.
SqliteConnection::Prepared& SqliteConnection::prepare(const QString& sql) {
  std::string key = sql.toStdString();
  auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  Prepared prepared;
  // The authorizer writes into this set only during the call below; the pointer is cleared before
  // any throw, because the set is a local.
  recording_ = &prepared.writes;
  const char* tail = nullptr;
  const int code = sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                                      &prepared.statement, &tail);
  recording_ = nullptr;
  if (code != SQLITE_OK) fail(code);
  // SQLite reports success but gives no statement for a text that is empty or holds only comments.
  if (!prepared.statement) throw SqliteError(SQLITE_MISUSE, "Empty SQL statement");
  // The tail is what follows the first statement. "SELECT 1; " leaves only a space and passes;
  // "SELECT 1; SELECT 2" leaves the second statement and is refused, as it would otherwise be
  // skipped silently.
  if (tail && *tail != '\0' && QByteArray(tail).trimmed().size() > 0) {
    sqlite3_finalize(prepared.statement);
    throw SqliteError(SQLITE_MISUSE, "Only one SQL statement may be run at a time");
  }
  return cache_.emplace(std::move(key), std::move(prepared)).first->second;
}

void SqliteConnection::bind(sqlite3_stmt* statement, const SqlParams& params) {
  const int expected = sqlite3_bind_parameter_count(statement);
  // SQLite reads a parameter that was never bound as NULL, so too few values would run without an
  // error.
  if (expected != static_cast<int>(params.size())) {
    throw SqliteError(SQLITE_RANGE,
                      "Expected " + std::to_string(expected) + " SQL parameters, got " + std::to_string(params.size()));
  }
  for (int i = 0; i < expected; ++i) {
    const SqlValue& value = params[static_cast<std::size_t>(i)];
    int code = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
      // SQLite numbers parameters from 1, the list from 0.
      code = sqlite3_bind_null(statement, i + 1);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
      code = sqlite3_bind_int64(statement, i + 1, *number);
    } else if (const auto* real = std::get_if<double>(&value)) {
      code = sqlite3_bind_double(statement, i + 1, *real);
    } else if (const auto* text = std::get_if<QString>(&value)) {
      // This buffer ends with the branch, hence SQLITE_TRANSIENT, which makes SQLite take its own
      // copy.
      const QByteArray utf8 = text->toUtf8();
      code = sqlite3_bind_text64(statement, i + 1, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      const QByteArray& bytes = std::get<QByteArray>(value);
      // A present but empty byte string stays a zero-length blob, not NULL.
      code = sqlite3_bind_blob64(statement, i + 1, bytes.isEmpty() ? "" : bytes.constData(),
                                 static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
    }
    if (code != SQLITE_OK) fail(code);
  }
}

void SqliteConnection::setStatementHookForTesting(std::function<void(const QString& sql)> hook) {
  std::lock_guard lock(hookMutex());
  hookInstalled.store(static_cast<bool>(hook), std::memory_order_release);
  statementHook() = std::move(hook);
}

// Asking SQLite, and not keeping a flag, also covers a transaction that SQLite rolled back by
// itself after an error.
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::uint32_t SqliteConnection::dataVersion() {
  unsigned int version = 0;
  const int code = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  if (code != SQLITE_OK) fail(code);
  return version;
}

SqlResult SqliteConnection::query(const QString& sql, const SqlParams& params) {
  runStatementHook(sql);
  Prepared& prepared = prepare(sql);
  sqlite3_stmt* statement = prepared.statement;
  // Made before bind(), so that values already bound are cleared when a later one fails.
  StatementReset reset{statement};
  bind(statement, params);
  const int count = sqlite3_column_count(statement);
  std::vector<QString> columns;
  columns.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) columns.push_back(QString::fromUtf8(sqlite3_column_name(statement, i)));
  std::vector<std::vector<SqlValue>> rows;
  for (;;) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) break;
    // Everything but a row or the end is an error, including a lock still held after the busy
    // timeout; the rows read so far are dropped.
    if (code != SQLITE_ROW) fail(code);
    std::vector<SqlValue> row;
    row.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      // SQLite types each value and not the column, so this is asked for every row, and before the
      // value is read, since a conversion would make the answer undefined.
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, i))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, i)); break;
        case SQLITE_TEXT: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
          row.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(statement, i)));
          break;
        }
        case SQLITE_BLOB: {
          const void* bytes = sqlite3_column_blob(statement, i);
          const int size = sqlite3_column_bytes(statement, i);
          // SQLite gives a null pointer for a zero-length blob, so the pointer is not used then.
          row.emplace_back(size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray(""));
          break;
        }
        default: row.emplace_back(std::monostate{});
      }
    }
    rows.push_back(std::move(row));
  }
  return SqlResult(std::move(columns), std::move(rows));
}

// The reader runs while the statement is in mid-step. It must not run the same SQL on this
// connection, because it would get the same cached statement and reset it; an exception it throws
// ends the query and resets the statement.
void SqliteConnection::queryEach(const QString& sql, const SqlParams& params,
                                 const std::function<void(const SqlRowView&)>& reader) {
  runStatementHook(sql);
  Prepared& prepared = prepare(sql);
  sqlite3_stmt* statement = prepared.statement;
  StatementReset reset{statement};
  bind(statement, params);
  const SqlRowView row(statement);
  for (;;) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) break;
    if (code != SQLITE_ROW) fail(code);
    reader(row);
  }
}

int SqlRowView::columnCount() const { return sqlite3_column_count(statement_); }

SqlRowView::Kind SqlRowView::kind(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return Kind::integer;
    case SQLITE_FLOAT: return Kind::real;
    case SQLITE_TEXT: return Kind::text;
    case SQLITE_BLOB: return Kind::bytes;
    default: return Kind::null;
  }
}

std::int64_t SqlRowView::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double SqlRowView::real(int column) const { return sqlite3_column_double(statement_, column); }

// NULL and an empty text both give an empty view; isNull() tells them apart. A number is converted
// to text, so ask kind() before this.
std::string_view SqlRowView::text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // The length is asked after the text, so that it counts the text's UTF-8 bytes.
  const int size = sqlite3_column_bytes(statement_, column);
  return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

SqlWriteOutcome SqliteConnection::execute(const QString& sql, const SqlParams& params) {
  runStatementHook(sql);
  Prepared& prepared = prepare(sql);
  sqlite3_stmt* statement = prepared.statement;
  StatementReset reset{statement};
  bind(statement, params);
  // The running total also counts rows changed by triggers, so comparing it before and after shows
  // whether anything was written at all.
  const auto before = sqlite3_total_changes64(db_);
  for (;;) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) break;
    // Rows that a statement returns, as with a RETURNING clause, are stepped over and dropped.
    if (code != SQLITE_ROW) fail(code);
  }
  SqlWriteOutcome outcome;
  const bool wrote = sqlite3_total_changes64(db_) != before;
  // sqlite3_changes64 keeps the count of the last insert, update or delete. A BEGIN run after an
  // update of 3 rows would report 3, so a statement without recorded tables reports 0.
  outcome.changes = prepared.writes.isEmpty() ? 0 : sqlite3_changes64(db_);
  // Belongs to the connection: a statement that inserts nothing reports the id of an earlier
  // insert.
  outcome.lastInsertRowId = sqlite3_last_insert_rowid(db_);
  // A DELETE that matches no row reports no tables, though it was prepared as a write.
  if (wrote) {
    outcome.tables = prepared.writes;
    written_ += prepared.writes;
  }
  return outcome;
}

// Hands each value to the method for its kind, so that texts use the kept buffers; a byte string
// is copied by SQLite.
void SqliteConnection::Binder::value(int index, const SqlValue& value) {
  if (const auto* text = std::get_if<QString>(&value)) return this->text(index, *text);
  if (std::holds_alternative<std::monostate>(value)) return null(index);
  if (const auto* number = std::get_if<std::int64_t>(&value)) return integer(index, *number);
  int code = SQLITE_OK;
  if (const auto* real = std::get_if<double>(&value)) {
    code = sqlite3_bind_double(statement_, index + 1, *real);
  } else {
    const QByteArray& bytes = std::get<QByteArray>(value);
    code = sqlite3_bind_blob64(statement_, index + 1, bytes.isEmpty() ? "" : bytes.constData(),
                               static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
  }
  if (code != SQLITE_OK) connection_.fail(code);
}

void SqliteConnection::Binder::text(int index, QStringView text) {
  // Growing the list moves the QByteArray objects but not their heap bytes, so texts already bound
  // for this row stay where SQLite points.
  if (texts_.size() <= static_cast<std::size_t>(index)) texts_.resize(static_cast<std::size_t>(index) + 1);
  QByteArray& utf8 = texts_[static_cast<std::size_t>(index)];
  // Every row of a batch binds its texts here: an ASCII text (a stored configuration's Base64,
  // a type, the tags) is narrowed into this parameter's buffer of the row before, which keeps
  // its room, instead of into a fresh allocation per text and row. The narrowing also tells
  // whether the text was ASCII, in the same pass (a loop without an early end, which the
  // compiler widens); any other text is encoded again as UTF-8.
  const qsizetype size = text.size();
  utf8.resize(size);
  const char16_t* from = text.utf16();
  char* to = utf8.data();
  char16_t seen = 0;
  for (qsizetype i = 0; i < size; ++i) {
    seen |= from[i];
    to[i] = static_cast<char>(from[i]);
  }
  // For "é" (0xE9) the loop stored the single byte 0xE9, which is not valid UTF-8; seen is 0xE9,
  // so the text is encoded again, as the two bytes C3 A9.
  if (seen >= 0x80) utf8 = text.toUtf8();
  // The bytes live until the row is stepped: SQLite need not copy them first.
  const int code = sqlite3_bind_text64(statement_, index + 1, utf8.constData(),
                                       static_cast<sqlite3_uint64>(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
  if (code != SQLITE_OK) connection_.fail(code);
}

void SqliteConnection::Binder::integer(int index, std::int64_t number) {
  const int code = sqlite3_bind_int64(statement_, index + 1, number);
  if (code != SQLITE_OK) connection_.fail(code);
}

void SqliteConnection::Binder::null(int index) {
  const int code = sqlite3_bind_null(statement_, index + 1);
  if (code != SQLITE_OK) connection_.fail(code);
}

// Opens no transaction: outside one, each row is committed by itself. The number of values is not
// checked either, so an index that bindRow leaves out is written as NULL.
std::vector<std::int64_t> SqliteConnection::executeMany(const QString& sql, std::size_t rows,
                                                        const std::function<void(std::size_t, Binder&)>& bindRow) {
  std::vector<std::int64_t> ids;
  if (rows == 0) return ids;
  ids.reserve(rows);
  Prepared& prepared = prepare(sql);
  sqlite3_stmt* statement = prepared.statement;
  Binder binder(*this, statement);
  const auto before = sqlite3_total_changes64(db_);
  for (std::size_t row = 0; row < rows; ++row) {
    // Called for each row, so a test can make a row in the middle of a batch fail.
    runStatementHook(sql);
    // Ends with each row, clearing the bindings before the next row overwrites the text buffers
    // that SQLite was reading in place.
    StatementReset reset{statement};
    bindRow(row, binder);
    for (;;) {
      const int code = sqlite3_step(statement);
      if (code == SQLITE_DONE) break;
      if (code != SQLITE_ROW) fail(code);
    }
    ids.push_back(sqlite3_last_insert_rowid(db_));
  }
  if (sqlite3_total_changes64(db_) != before) written_ += prepared.writes;
  return ids;
}

// A database whose version was never set answers 0, the same as the fallbacks here.
std::int64_t SqliteConnection::userVersion() {
  const SqlResult result = query(QStringLiteral("PRAGMA user_version"));
  if (result.empty()) return 0;
  const auto* version = std::get_if<std::int64_t>(&result.rows().front().front());
  return version ? *version : 0;
}

std::int64_t SqliteConnection::releaseCacheMemory() {
  const auto cacheUsed = [this] {
    int used = 0;
    int highWater = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &used, &highWater, 0);
    return std::int64_t(used);
  };
  const std::int64_t before = cacheUsed();
  sqlite3_db_release_memory(db_);
  // With 6,000,000 bytes cached before and 1,500,000 after, this gives 4,500,000.
  return before - cacheUsed();
}

}  // namespace tovik
