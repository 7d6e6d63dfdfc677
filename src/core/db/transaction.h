#pragma once

// An open transaction. Its body issues statements on it; a transaction started on it is nested
// as a savepoint named after its depth. Writes are announced to watches only when the outer
// transaction commits. The body and the work it starts run under the transaction's task tag,
// so a statement that would wait for the transaction from inside it fails at once.

#include <QSet>
#include <QString>
#include <exception>
#include <optional>

#include "core/db/sql_executor.h"

namespace tovik {

class Transaction final : public SqlExecutor {
 public:
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  AppDatabase& database() override { return db_; }
  int depth() const override { return depth_; }

 private:
  friend class SqlExecutor;
  Transaction(AppDatabase& db, int depth, QString name);

  static QString nameFor(AppDatabase& db, int depth);
  template <typename Result>
  static QCoro::Task<Result> startBody(const std::function<QCoro::Task<Result>(Transaction&)>& body, Transaction& tx,
                                       const TaskTag::Ptr& tag) {
    // The body runs at once up to its first wait; everything it starts belongs to the transaction.
    TaskTag::Scope scope(tag);
    return body(tx);
  }

  QCoro::Task<void> begin();
  QCoro::Task<void> commit();
  // Never fails: a failure to roll back is logged, an outer transaction left open closes the
  // connection (SQLite rolls back on close; the next statement opens it again), and a nested
  // one dooms its parent. True when the rollback worked.
  QCoro::Task<bool> rollback();
  void noteWritten(const QSet<QString>& tables) override { touched_ += tables; }
  void nestedRollbackFailed() override { doomed_ = true; }
  QCoro::Task<void> runDirect(QString sql);

  AppDatabase& db_;
  int depth_;
  bool doomed_ = false;
  QSet<QString> touched_;
};

template <typename Result>
QCoro::Task<Result> SqlExecutor::transactionImpl(std::function<QCoro::Task<Result>(Transaction&)> body) {
  const TaskTag::Ptr caller = TaskTag::current();
  const int depth = this->depth() + 1;
  const QString name = Transaction::nameFor(database(), depth);
  const TaskTag::Ptr tag = TaskTag::make(name, caller);
  AsyncMutex::Acquire acquire = gate_.lock(tag);
  AsyncMutex::Lock hold = co_await acquire;
  Transaction tx(database(), depth, name);
  co_await tx.begin();
  std::exception_ptr failure;
  std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
  try {
    QCoro::Task<Result> task = Transaction::startBody<Result>(body, tx, tag);
    if constexpr (std::is_void_v<Result>) {
      co_await std::move(task);
      result.emplace(true);
    } else {
      result.emplace(co_await std::move(task));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Back in the caller's task: the commit and what follows are not part of the body.
  TaskTag::setCurrent(caller);
  if (!failure) {
    try {
      co_await tx.commit();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    const bool rolledBack = co_await tx.rollback();
    if (!rolledBack && depth > 1) nestedRollbackFailed();
    std::rethrow_exception(failure);
  }
  if (!tx.touched_.isEmpty()) noteWritten(tx.touched_);
  hold.release();
  if constexpr (!std::is_void_v<Result>) co_return std::move(*result);
}

}  // namespace tovik
