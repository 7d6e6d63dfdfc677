#include "core/db/transaction.h"

#include <QDebug>
#include <QFileInfo>

#include "core/db/app_database.h"

namespace tovik {

Transaction::Transaction(AppDatabase& db, int depth, QString name)
    : SqlExecutor(std::move(name), &db), db_(db), depth_(depth) {}

QString Transaction::nameFor(AppDatabase& db, int depth) {
  // A serial number tells transactions apart in failure texts; the depth tells a nested one.
  static std::uint64_t serial = 0;
  return QStringLiteral("transaction #%1 (depth %2) on %3")
      .arg(++serial)
      .arg(depth)
      .arg(QFileInfo(db.file()).fileName());
}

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
  if (doomed_) {
    throw StateError(executorName().toStdString() +
                     " cannot commit: a nested transaction inside it could not be rolled back");
  }
  const QString sql = depth_ == 1 ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("RELEASE s%1").arg(depth_);
  co_await runDirect(sql);
}

QCoro::Task<bool> Transaction::rollback() {
  const QString name = QStringLiteral("s%1").arg(depth_);
  bool rolledBack = true;
  // An outer rollback must leave the connection outside any transaction; the worker checks and
  // closes the connection when it does not.
  WorkerCall<void> call = db_.callWorker(
      [depth = depth_, name, &rolledBack](SqliteConnection& connection) {
        try {
          if (depth == 1) {
            connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
          } else {
            connection.execute(QStringLiteral("ROLLBACK TO ") + name);
            connection.execute(QStringLiteral("RELEASE ") + name);
          }
        } catch (const std::exception& error) {
          qWarning().noquote() << "Transaction rollback failed:" << error.what();
          // SQLite may have ended the outer transaction itself; then nothing is left open.
          rolledBack = depth == 1 && !connection.inTransaction();
        }
      },
      std::nullopt, depth_ == 1);
  try {
    co_await call;
  } catch (const std::exception& error) {
    // The worker is gone (the database closed); nothing is left open on it.
    qWarning().noquote() << "Transaction rollback failed:" << error.what();
  }
  co_return rolledBack;
}

}  // namespace tovik
