#pragma once

// Where statements run: the database itself, or a transaction open on it. Every statement
// takes its values as bound parameters. Statements of one executor run one at a time in the
// order they were issued; a transaction holds its parent until it ends, so statements issued
// on the parent meanwhile wait.
//
// Joining a transaction: a transaction's body receives the Transaction and issues every
// statement on it (data-access objects are built on it: CoreConfigDao dao(tx)). Work started
// by the body runs inside the transaction (see TaskTag), so a statement it issues on the
// database or on an outer transaction would wait for its own transaction for ever: it fails at
// once with a StateError instead.
//
// Every statement may be given a CancellationSignal: while it still waits for its turn (behind
// a transaction or other statements, or in the worker's queue) the signal withdraws it and it
// fails with CancelledError; a statement already running finishes.

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/async/async_mutex.h"
#include "core/async/cancellation_signal.h"
#include "core/async/task_tag.h"
#include "core/db/sql_result.h"
#include "core/db/sqlite_connection.h"

namespace tovik {

class AppDatabase;
class Transaction;

using SqlCancel = std::optional<CancellationSignal>;

class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;

  virtual AppDatabase& database() = 0;
  // 0 for the database, 1 for an outer transaction, 2 and more for nested ones.
  virtual int depth() const = 0;
  // Used in failure texts ("the database db.sqlite", "transaction 1 on db.sqlite").
  const QString& executorName() const { return gate_.name(); }

  // A query; its rows come back to the calling thread.
  QCoro::Task<SqlResult> select(QString sql, SqlParams params = {}, SqlCancel cancel = {});
  // A writing statement; watches of the tables it changed are told once it is committed.
  QCoro::Task<SqlWriteOutcome> write(QString sql, SqlParams params = {}, SqlCancel cancel = {});
  // Several statements in one turn of the worker, all or nothing; the total of changed rows.
  // An empty list issues no statement.
  QCoro::Task<std::int64_t> writeBatch(std::vector<std::pair<QString, SqlParams>> statements, SqlCancel cancel = {});
  // A free statement: runs as given and tells no watch.
  QCoro::Task<void> customStatement(QString sql, SqlParams params = {}, SqlCancel cancel = {});

  // A job of reads only (no waits of its own) run on the worker in one turn, outside any
  // transaction of its own: for readers of many rows that pack them as they are stepped
  // (SqliteConnection::queryEach) instead of receiving an SqlResult.
  template <typename Job>
  auto readJob(Job job, SqlCancel cancel = {}) -> QCoro::Task<std::invoke_result_t<Job&, SqliteConnection&>>;

  // A job of SQL only (no waits of its own) run on the worker in one turn, all or nothing: in a
  // transaction of its own (BEGIN IMMEDIATE) on the database, as a savepoint inside a
  // transaction. Watches of the tables it wrote are told once it is committed. One worker turn
  // instead of one per statement: use it for batch writes.
  template <typename Job>
  auto writeJob(Job job, SqlCancel cancel = {}) -> QCoro::Task<std::invoke_result_t<Job&, SqliteConnection&>>;

  // Runs the body in a transaction (a savepoint when this is a transaction already): its
  // statements are committed together when the body completes and rolled back when it fails,
  // and the failure passes on.
  template <typename Body>
  auto transaction(Body body) {
    using TaskType = std::invoke_result_t<Body&, Transaction&>;
    using Result = typename TaskType::value_type;
    return transactionImpl<Result>(std::function<TaskType(Transaction&)>(std::move(body)));
  }

 protected:
  SqlExecutor(QString name, QObject* context) : gate_(std::move(name), context) {}
  // Records tables changed by a finished statement of this executor.
  virtual void noteWritten(const QSet<QString>& tables) = 0;
  // A nested transaction could not be rolled back to its savepoint: this transaction must not
  // commit its statements.
  virtual void nestedRollbackFailed() {}
  // Runs one job on the worker, in this executor's turn.
  QCoro::Task<void> run(std::function<void(SqliteConnection&)> job, SqlCancel cancel = {});
  QCoro::Task<void> runWriteJob(std::function<void(SqliteConnection&)> job, SqlCancel cancel);
  AsyncMutex& gate() { return gate_; }

  template <typename Result>
  QCoro::Task<Result> transactionImpl(std::function<QCoro::Task<Result>(Transaction&)> body);

 private:
  AsyncMutex gate_;
};

template <typename Job>
auto SqlExecutor::writeJob(Job job, SqlCancel cancel) -> QCoro::Task<std::invoke_result_t<Job&, SqliteConnection&>> {
  using Result = std::invoke_result_t<Job&, SqliteConnection&>;
  if constexpr (std::is_void_v<Result>) {
    std::function<void(SqliteConnection&)> wrapped = std::move(job);
    co_await runWriteJob(std::move(wrapped), std::move(cancel));
  } else {
    std::optional<Result> result;
    std::function<void(SqliteConnection&)> wrapped = [&result, &job](SqliteConnection& connection) {
      result.emplace(job(connection));
    };
    co_await runWriteJob(std::move(wrapped), std::move(cancel));
    Result value = std::move(*result);
    co_return value;
  }
}

template <typename Job>
auto SqlExecutor::readJob(Job job, SqlCancel cancel) -> QCoro::Task<std::invoke_result_t<Job&, SqliteConnection&>> {
  using Result = std::invoke_result_t<Job&, SqliteConnection&>;
  std::optional<Result> result;
  std::function<void(SqliteConnection&)> wrapped = [&result, &job](SqliteConnection& connection) {
    result.emplace(job(connection));
  };
  co_await run(std::move(wrapped), std::move(cancel));
  Result value = std::move(*result);
  co_return value;
}

}  // namespace tovik
