#pragma once

// Where statements run: the database itself, or a transaction open on it. Every statement
// takes its values as bound parameters. Statements of one executor run one at a time in the
// order they were issued; a transaction holds its parent until it ends, so statements issued
// on the parent meanwhile wait (a transaction's callback must issue its statements on the
// transaction object it is given, never on the database).

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "core/db/async_gate.h"
#include "core/db/sql_result.h"
#include "core/db/sqlite_connection.h"

namespace tovik {

class AppDatabase;
class Transaction;

class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;

  virtual AppDatabase& database() = 0;
  // 0 for the database, 1 for an outer transaction, 2 and more for nested ones.
  virtual int depth() const = 0;

  // A query; its rows come back to the calling thread.
  QCoro::Task<SqlResult> select(QString sql, SqlParams params = {});
  // A writing statement; watches of the tables it changed are told once it is committed.
  QCoro::Task<SqlWriteOutcome> write(QString sql, SqlParams params = {});
  // Several statements in one turn of the worker, all or nothing; the total of changed rows.
  QCoro::Task<std::int64_t> writeBatch(std::vector<std::pair<QString, SqlParams>> statements);
  // A free statement: runs as given and tells no watch.
  QCoro::Task<void> customStatement(QString sql, SqlParams params = {});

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
  explicit SqlExecutor(QObject* context) : gate_(context) {}
  // Records tables changed by a finished statement of this executor.
  virtual void noteWritten(const QSet<QString>& tables) = 0;
  // Runs one job on the worker, in this executor's turn.
  QCoro::Task<void> run(std::function<void(SqliteConnection&)> job);
  AsyncGate& gate() { return gate_; }

  template <typename Result>
  QCoro::Task<Result> transactionImpl(std::function<QCoro::Task<Result>(Transaction&)> body);

 private:
  AsyncGate gate_;
};

}  // namespace tovik
