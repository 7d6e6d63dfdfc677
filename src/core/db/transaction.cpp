#include "core/db/transaction.h"

#include "core/db/app_database.h"

namespace tovik {

Transaction::Transaction(AppDatabase& db, int depth) : SqlExecutor(&db), db_(db), depth_(depth) {}

QCoro::Task<void> Transaction::runDirect(QString sql) {
  WorkerCall<void> call = db_.callWorker([sql](SqliteConnection& connection) { connection.execute(sql); });
  co_await call;
}

// The statement texts are built before any co_await: g++ 12 destroys the temporaries of a
// conditional expression twice when they sit inside an awaited expression.

QCoro::Task<void> Transaction::begin() {
  // The outer transaction takes the write lock at once, so its reads and writes never race
  // another connection's writer.
  const QString sql = depth_ == 1 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT s%1").arg(depth_);
  co_await runDirect(sql);
}

QCoro::Task<void> Transaction::commit() {
  const QString sql = depth_ == 1 ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("RELEASE s%1").arg(depth_);
  co_await runDirect(sql);
}

QCoro::Task<void> Transaction::rollback() {
  const QString name = QStringLiteral("s%1").arg(depth_);
  WorkerCall<void> call = db_.callWorker([depth = depth_, name](SqliteConnection& connection) {
    // A failure here means SQLite already ended the transaction itself; the original error is
    // the one the caller must see.
    try {
      if (depth == 1) {
        connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
      } else {
        connection.execute(QStringLiteral("ROLLBACK TO ") + name);
        connection.execute(QStringLiteral("RELEASE ") + name);
      }
    } catch (...) {
    }
  });
  co_await call;
}

}  // namespace tovik
