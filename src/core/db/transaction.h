#pragma once

// An open transaction. Its callback issues statements on it; a transaction started on it is
// nested as a savepoint named after its depth. Writes are announced to watches only when the
// outer transaction commits.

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
  Transaction(AppDatabase& db, int depth);

  QCoro::Task<void> begin();
  QCoro::Task<void> commit();
  QCoro::Task<void> rollback();
  void noteWritten(const QSet<QString>& tables) override { touched_ += tables; }
  QCoro::Task<void> runDirect(QString sql);

  AppDatabase& db_;
  int depth_;
  QSet<QString> touched_;
};

template <typename Result>
QCoro::Task<Result> SqlExecutor::transactionImpl(std::function<QCoro::Task<Result>(Transaction&)> body) {
  auto hold = co_await gate_.acquire();
  Transaction tx(database(), depth() + 1);
  co_await tx.begin();
  std::exception_ptr failure;
  std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
  try {
    if constexpr (std::is_void_v<Result>) {
      co_await body(tx);
      result.emplace(true);
    } else {
      result.emplace(co_await body(tx));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    try {
      co_await tx.commit();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    try {
      co_await tx.rollback();
    } catch (...) {
      // The worker is gone; the body's failure is the one to report.
    }
    std::rethrow_exception(failure);
  }
  if (!tx.touched_.isEmpty()) noteWritten(tx.touched_);
  hold.release();
  if constexpr (!std::is_void_v<Result>) co_return std::move(*result);
}

}  // namespace tovik
