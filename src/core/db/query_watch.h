#pragma once

// A live query: it runs its query at once and again after every committed write to a table
// it reads, and emits `updated` with each new result. The query runs through the database
// like any statement, so it waits for an open transaction and never sees uncommitted writes.
// Several writes that land while a run is under way cause one more run, not one each.
// A watch made on the process-wide instance follows it: after resetAfterOpenFailure it runs
// its query on the next instance and listens to that one's writes.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace tovik {

class AppDatabase;
class SqlExecutor;

class QueryWatchBase : public QObject {
  Q_OBJECT

 public:
  ~QueryWatchBase() override;
  const QSet<QString>& tables() const { return tables_; }
  // The database the query runs on now.
  AppDatabase& database() const { return *db_; }

 signals:
  // A new current result (the first one, or one that follows a write).
  void updated();
  // The query failed; the watch keeps listening and tries again after the next write.
  void failed(std::exception_ptr error);

 protected:
  QueryWatchBase(AppDatabase& db, QSet<QString> tables, QObject* parent);
  // Starts the first run; the derived constructor calls it once it is complete.
  void start();
  // Runs the query once and stores its result; true when the result was new.
  virtual QCoro::Task<bool> runQuery() = 0;

 private:
  QCoro::Task<void> refresh();
  void listenTo(AppDatabase& db);

  AppDatabase* db_;
  QMetaObject::Connection writes_;
  QSet<QString> tables_;
  bool running_ = false;
  bool again_ = false;
};

template <typename T>
class QueryWatch final : public QueryWatchBase {
 public:
  // With `distinct`, a result equal to the current one is not delivered again.
  // `query` runs on the executor it is given (the watch's database).
  QueryWatch(AppDatabase& db, QSet<QString> tables, std::function<QCoro::Task<T>(SqlExecutor&)> query,
             bool distinct = false, QObject* parent = nullptr)
      : QueryWatchBase(db, std::move(tables), parent), query_(std::move(query)), distinct_(distinct) {
    start();
  }

  // The last delivered result; nothing before the first delivery.
  const std::optional<T>& current() const { return current_; }

 protected:
  QCoro::Task<bool> runQuery() override {
    QPointer<QueryWatchBase> alive(this);
    QCoro::Task<T> task = query_(database());
    T value = co_await std::move(task);
    if (!alive) co_return false;
    if (distinct_ && current_ && *current_ == value) co_return false;
    current_ = std::move(value);
    co_return true;
  }

 private:
  std::function<QCoro::Task<T>(SqlExecutor&)> query_;
  bool distinct_;
  std::optional<T> current_;
};

}  // namespace tovik
