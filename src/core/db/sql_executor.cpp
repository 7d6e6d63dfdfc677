#include "core/db/sql_executor.h"

#include <QDebug>

#include "core/db/app_database.h"

namespace tovik {

QCoro::Task<void> SqlExecutor::run(std::function<void(SqliteConnection&)> job, SqlCancel cancel) {
  // Each statement is a task of its own inside whatever runs now, so that two statements of
  // one body queue behind each other while a statement of a body on its own parent fails.
  const TaskTag::Ptr owner = TaskTag::make(QStringLiteral("a statement on ") + executorName());
  // Awaitables are kept in named variables: g++ 12 mishandles non-trivial temporaries that
  // live across a suspension.
  AsyncMutex::Acquire acquire = gate_.lock(owner, cancel);
  AsyncMutex::Lock hold = co_await acquire;
  // Statements on the database itself run outside any transaction; the worker makes sure no
  // transaction is left open after them.
  WorkerCall<void> call = database().callWorker(std::move(job), std::move(cancel), depth() == 0);
  co_await call;
}

QCoro::Task<SqlResult> SqlExecutor::select(QString sql, SqlParams params, SqlCancel cancel) {
  SqlResult result;
  co_await run([&](SqliteConnection& connection) { result = connection.query(sql, params); }, std::move(cancel));
  co_return result;
}

QCoro::Task<SqlWriteOutcome> SqlExecutor::write(QString sql, SqlParams params, SqlCancel cancel) {
  SqlWriteOutcome outcome;
  co_await run([&](SqliteConnection& connection) { outcome = connection.execute(sql, params); }, std::move(cancel));
  if (!outcome.tables.isEmpty()) noteWritten(outcome.tables);
  co_return outcome;
}

QCoro::Task<std::int64_t> SqlExecutor::writeBatch(std::vector<std::pair<QString, SqlParams>> statements,
                                                  SqlCancel cancel) {
  if (statements.empty()) co_return 0;
  std::int64_t changes = 0;
  std::function<void(SqliteConnection&)> job = [&](SqliteConnection& connection) {
    for (const auto& [sql, params] : statements) changes += connection.execute(sql, params).changes;
  };
  co_await runWriteJob(std::move(job), std::move(cancel));
  co_return changes;
}

QCoro::Task<void> SqlExecutor::runWriteJob(std::function<void(SqliteConnection&)> job, SqlCancel cancel) {
  const bool outer = depth() == 0;
  QSet<QString> tables;
  bool savepointLeftOpen = false;
  std::function<void(SqliteConnection&)> wrapped = [&](SqliteConnection& connection) {
    connection.takeWrittenTables();
    connection.execute(outer ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT job"));
    try {
      job(connection);
      connection.execute(outer ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("RELEASE job"));
    } catch (...) {
      try {
        if (outer) {
          connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
        } else {
          connection.execute(QStringLiteral("ROLLBACK TO job"));
          connection.execute(QStringLiteral("RELEASE job"));
        }
      } catch (const std::exception& error) {
        // Outside a transaction the worker closes a connection left inside one; inside, the
        // enclosing transaction is told below and will not commit.
        qWarning().noquote() << "Rollback of a batch write failed:" << error.what();
        savepointLeftOpen = !outer;
      }
      throw;
    }
    tables = connection.takeWrittenTables();
  };
  std::exception_ptr failure;
  try {
    co_await run(std::move(wrapped), std::move(cancel));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (savepointLeftOpen) nestedRollbackFailed();
    std::rethrow_exception(failure);
  }
  if (!tables.isEmpty()) noteWritten(tables);
}

QCoro::Task<void> SqlExecutor::customStatement(QString sql, SqlParams params, SqlCancel cancel) {
  co_await run([&](SqliteConnection& connection) { connection.execute(sql, params); }, std::move(cancel));
}

}  // namespace tovik
