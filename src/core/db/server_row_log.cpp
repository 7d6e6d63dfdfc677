#include "core/db/server_row_log.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <utility>

#include "core/db/active_server_condition.h"
#include "core/db/app_database.h"
#include "core/db/dao_support.h"
#include "core/errors/handled_failure_log.h"

namespace tovik {
namespace {

const QString kLogTable = QStringLiteral("server_row_log");

}  // namespace

ServerRowLog& ServerRowLog::of(AppDatabase& db) {
  if (auto* existing = db.findChild<ServerRowLog*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
  return *new ServerRowLog(db);
}

ServerRowLog::ServerRowLog(AppDatabase& db) : QObject(&db), db_(db) {
  connect(&db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString>& tables) {
    if (tables.contains(kLogTable)) prune_();
  });
}

QCoro::Task<void> ServerRowLog::install() {
  if (*installed_) co_return;
  const std::shared_ptr<bool> installed = installed_;
  AppDatabase& db = db_;
  // Temporary objects: they belong to this connection and never reach the database file.
  const QString statements[] = {
      QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS \"server_row_log\" "
                     "(\"seq\" INTEGER PRIMARY KEY AUTOINCREMENT, \"row_id\" INTEGER NOT NULL)"),
      QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS \"server_row_log_insert\" AFTER INSERT ON main.\"core_config\" "
                     "BEGIN INSERT INTO \"server_row_log\" (\"row_id\") VALUES (NEW.\"id\"); END"),
      QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS \"server_row_log_update\" AFTER UPDATE ON main.\"core_config\" "
                     "BEGIN INSERT INTO \"server_row_log\" (\"row_id\") VALUES (OLD.\"id\"), (NEW.\"id\"); END"),
      QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS \"server_row_log_delete\" AFTER DELETE ON main.\"core_config\" "
                     "BEGIN INSERT INTO \"server_row_log\" (\"row_id\") VALUES (OLD.\"id\"); END"),
  };
  for (const QString& statement : statements) co_await db.customStatement(statement);
  *installed = true;
}

QCoro::Task<std::int64_t> ServerRowLog::position() {
  const SqlResult result =
      co_await db_.select(QStringLiteral("SELECT COALESCE(MAX(\"seq\"), 0) FROM \"server_row_log\""));
  co_return SqlCodec<std::int64_t>::read(result.rows().front().front());
}

namespace {

// What a slice used of its text room, for the next one to be sized like it.
struct SliceTexts {
  std::size_t used = 0;
  std::size_t capacity = 0;
};

// The text room of a new slice: sized like the slice before, so the texts of a slice are not
// copied as they grow; as much room as it had (unless that was far more than it used), so that a
// slice given back before is of the very size asked for and its pages are used again. The first
// slice starts with room for rows of a typical server's size.
std::size_t sliceTextRoom(std::optional<SliceTexts> before, std::size_t rows) {
  if (!before) return rows * 512;
  const std::size_t used = before->used;
  return std::max(std::min(before->capacity, 2 * used), used + used / 8);
}

void startSlice(CoreConfigSlice& slice, std::optional<SliceTexts> before, std::int64_t perSlice) {
  const auto rows = static_cast<std::size_t>(std::min<std::int64_t>(perSlice, 4096));
  slice.reserve(rows, sliceTextRoom(before, rows));
}

struct ActiveSliceQuery {
  QString sql;
  SqlParams params;
  std::int64_t perSlice = 1;
};

ActiveSliceQuery activeSliceQuery(std::int64_t afterId, std::int64_t rowsPerSlice, std::int64_t slices) {
  ActiveSliceQuery query;
  query.perSlice = std::max<std::int64_t>(1, rowsPerSlice);
  const SqlCondition active = activeServerCondition();
  query.params = active.params;
  query.params.emplace_back(afterId);
  query.params.emplace_back(query.perSlice * std::max<std::int64_t>(1, slices));
  query.sql = QStringLiteral("SELECT %1 FROM \"core_config\" WHERE %2 AND \"id\" > ? ORDER BY \"id\" ASC LIMIT ?")
                  .arg(QLatin1String(CoreConfigSlice::columns()), active.sql);
  return query;
}

}  // namespace

QCoro::Task<std::vector<CoreConfigSlice>> ServerRowLog::activeServerSlicesAfter(std::int64_t afterId,
                                                                                std::int64_t rowsPerSlice,
                                                                                std::int64_t slices) {
  // Filled on the database's worker; read here once its job has ended.
  auto read = std::make_shared<std::vector<CoreConfigSlice>>();
  co_await activeServerSlicesAfter(afterId, rowsPerSlice, slices,
                                   [read](CoreConfigSlice slice) { read->push_back(std::move(slice)); });
  co_return std::move(*read);
}

QCoro::Task<ServerRowLog::SlicesRead> ServerRowLog::activeServerSlicesAfter(
    std::int64_t afterId, std::int64_t rowsPerSlice, std::int64_t slices,
    std::function<void(CoreConfigSlice slice)> take) {
  ActiveSliceQuery query = activeSliceQuery(afterId, rowsPerSlice, slices);
  co_return co_await db_.readJob([query = std::move(query), take = std::move(take)](SqliteConnection& connection) {
    SlicesRead read;
    CoreConfigSlice slice;
    std::optional<SliceTexts> before;
    const auto handOver = [&] {
      before = SliceTexts{slice.textSize(), slice.textCapacity()};
      take(std::exchange(slice, CoreConfigSlice()));
    };
    connection.queryEach(query.sql, query.params, [&](const SqlRowView& row) {
      if (slice.empty()) startSlice(slice, before, query.perSlice);
      slice.add(row, true);
      ++read.rows;
      read.lastId = slice.rows().back().id;
      if (static_cast<std::int64_t>(slice.size()) == query.perSlice) handOver();
    });
    if (!slice.empty()) handOver();
    return read;
  });
}

QCoro::Task<ServerRowLog::Changes> ServerRowLog::changesSince(std::int64_t since) {
  const SqlCondition active = activeServerCondition();
  SqlParams params = sqlParams(since);
  params.insert(params.end(), active.params.begin(), active.params.end());
  // One statement, so the noted ids and the rows are read at the same moment.
  QString sql = QStringLiteral(
                    "SELECT \"log\".\"noted_id\", \"log\".\"last_seq\", \"row\".* FROM "
                    "(SELECT \"row_id\" AS \"noted_id\", MAX(\"seq\") AS \"last_seq\" FROM \"server_row_log\" "
                    "WHERE \"seq\" > ? GROUP BY \"row_id\") AS \"log\" "
                    "LEFT JOIN (SELECT * FROM main.\"core_config\" WHERE %1) AS \"row\" "
                    "ON \"row\".\"id\" = \"log\".\"noted_id\" ORDER BY \"log\".\"noted_id\" ASC")
                    .arg(active.sql);
  // The records are made on the database's worker: after a refresh of a large subscription every
  // server has changed, and making a hundred thousand records would hold up the UI thread.
  co_return co_await db_.readJob(
      [sql = std::move(sql), params = std::move(params), since](SqliteConnection& connection) {
        const SqlResult result = connection.query(sql, params);
        Changes changes;
        changes.position = since;
        const std::size_t idColumn = *result.indexOf(QStringLiteral("id"));
        for (std::size_t i = 0; i < result.size(); ++i) {
          const auto& values = result.rows()[i];
          changes.position = std::max(changes.position, SqlCodec<std::int64_t>::read(values[1]));
          if (isSqlNull(values[idColumn])) {
            changes.removed.push_back(SqlCodec<std::int64_t>::read(values[0]));
          } else {
            changes.rows.push_back(CoreConfigTable::instance().map(result, i));
          }
        }
        return changes;
      });
}

QCoro::Task<ServerRowLog::Touch> ServerRowLog::touchesSince(std::int64_t since, SqlCondition condition,
                                                            std::vector<std::int64_t> ids) {
  SqlParams params = condition.params;
  params.emplace_back(idArray(ids));
  params.emplace_back(since);
  // A deleted row joins no row: only its id can tell that it mattered.
  const SqlResult result = co_await db_.select(
      QStringLiteral("SELECT MAX(\"log\".\"seq\"), COALESCE(MAX(\"row\".\"id\" IS NOT NULL AND (%1)), 0) "
                     "OR COALESCE(MAX(\"log\".\"row_id\" IN (SELECT \"value\" FROM json_each(?))), 0) "
                     "FROM \"server_row_log\" AS \"log\" LEFT JOIN \"core_config\" AS \"row\" "
                     "ON \"row\".\"id\" = \"log\".\"row_id\" WHERE \"log\".\"seq\" > ?")
          .arg(condition.sql),
      params);
  Touch touch{since, false};
  const auto& values = result.rows().front();
  if (isSqlNull(values[0])) co_return touch;
  touch.position = SqlCodec<std::int64_t>::read(values[0]);
  touch.touched = SqlCodec<std::int64_t>::read(values[1]) != 0;
  co_return touch;
}

void ServerRowLog::hold(const void* reader, std::int64_t position) { readers_[reader] = position; }

void ServerRowLog::release(const void* reader) { readers_.erase(reader); }

QCoro::Task<void> ServerRowLog::prune_() {
  if (pruning_ || !*installed_) co_return;
  pruning_ = true;
  QPointer<ServerRowLog> alive(this);
  std::int64_t upTo = std::numeric_limits<std::int64_t>::max();
  for (const auto& [reader, position] : readers_) upTo = std::min(upTo, position);
  try {
    co_await db_.customStatement(QStringLiteral("DELETE FROM \"server_row_log\" WHERE \"seq\" <= ?"), sqlParams(upTo));
  } catch (...) {
    // The database is closing; nothing is left to prune.
    logHandledFailure("Server row log pruning");
  }
  if (alive) pruning_ = false;
}

}  // namespace tovik
