#include "core/db/sql_executor.h"

#include "core/db/app_database.h"

namespace tovik {

QCoro::Task<void> SqlExecutor::run(std::function<void(SqliteConnection&)> job) {
  auto hold = co_await gate_.acquire();
  // Awaitables are kept in named variables: g++ 12 mishandles non-trivial temporaries that
  // live across a suspension.
  WorkerCall<void> call = database().callWorker(std::move(job));
  co_await call;
}

QCoro::Task<SqlResult> SqlExecutor::select(QString sql, SqlParams params) {
  SqlResult result;
  co_await run([&](SqliteConnection& connection) { result = connection.query(sql, params); });
  co_return result;
}

QCoro::Task<SqlWriteOutcome> SqlExecutor::write(QString sql, SqlParams params) {
  SqlWriteOutcome outcome;
  co_await run([&](SqliteConnection& connection) { outcome = connection.execute(sql, params); });
  if (!outcome.tables.isEmpty()) noteWritten(outcome.tables);
  co_return outcome;
}

QCoro::Task<std::int64_t> SqlExecutor::writeBatch(std::vector<std::pair<QString, SqlParams>> statements) {
  if (statements.empty()) co_return 0;
  std::int64_t changes = 0;
  QSet<QString> tables;
  co_await run([&](SqliteConnection& connection) {
    // A savepoint makes the batch all or nothing, inside a transaction or on its own.
    connection.execute(QStringLiteral("SAVEPOINT batch"));
    try {
      for (const auto& [sql, params] : statements) {
        const SqlWriteOutcome outcome = connection.execute(sql, params);
        changes += outcome.changes;
        tables += outcome.tables;
      }
      connection.execute(QStringLiteral("RELEASE batch"));
    } catch (...) {
      try {
        connection.execute(QStringLiteral("ROLLBACK TO batch"));
        connection.execute(QStringLiteral("RELEASE batch"));
      } catch (...) {
      }
      throw;
    }
  });
  if (!tables.isEmpty()) noteWritten(tables);
  co_return changes;
}

QCoro::Task<void> SqlExecutor::customStatement(QString sql, SqlParams params) {
  co_await run([&](SqliteConnection& connection) { connection.execute(sql, params); });
}

}  // namespace tovik
