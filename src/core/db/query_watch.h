#pragma once

// A live query: it runs its query at once and again after every committed write to a table
// it reads, and emits `updated` with each new result. The query runs through the database
// like any statement, so it waits for an open transaction and never sees uncommitted writes.
// Several writes that land while a run is under way cause one more run, not one each.
// A watch made on the process-wide instance follows it: after resetAfterOpenFailure it runs
// its query on the next instance and listens to that one's writes.
// A watch with a filter asks it, after a write, whether the result can have changed at all, and
// runs its query only then: a watch of a few rows of a large table then does not read the whole
// table after every write to it. Deliveries stay the same for a distinct watch.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class AppDatabase;
class SqlExecutor;

template <typename T>
class QueryWatchFilter {
 public:
  virtual ~QueryWatchFilter() = default;
  // Right before each run of the query: later writes are those the next check looks at.
  virtual QCoro::Task<void> beforeRun(AppDatabase& db) = 0;
  // The result of that run.
  virtual void afterRun(const T& result) = 0;
  // After writes: false only when none of them can have changed the result.
  virtual QCoro::Task<bool> affected(AppDatabase& db) = 0;
};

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
  // Runs the query once and stores its result; true when the result was new. After a write,
  // a watch may first check whether the write can have changed the result.
  virtual QCoro::Task<bool> runQuery(bool afterWrite) = 0;

 private:
  QCoro::Task<void> refresh(bool afterWrite);
  void listenTo(AppDatabase& db);

  AppDatabase* db_;
  QMetaObject::Connection writes_;
  QSet<QString> tables_;
  bool running_ = false;
  bool again_ = false;
  bool againInFull_ = false;
};

template <typename T>
class QueryWatch final : public QueryWatchBase {
 public:
  // With `distinct`, a result equal to the current one is not delivered again.
  // `query` runs on the executor it is given (the watch's database).
  QueryWatch(AppDatabase& db, QSet<QString> tables, std::function<QCoro::Task<T>(SqlExecutor&)> query,
             bool distinct = false, QObject* parent = nullptr, std::unique_ptr<QueryWatchFilter<T>> filter = nullptr)
      : QueryWatchBase(db, std::move(tables), parent),
        query_(std::move(query)),
        distinct_(distinct),
        filter_(std::move(filter)) {
    start();
  }

  // The last delivered result; nothing before the first delivery.
  const std::optional<T>& current() const { return current_; }

 protected:
  QCoro::Task<bool> runQuery(bool afterWrite) override {
    QPointer<QueryWatchBase> alive(this);
    if (filter_ && afterWrite && filterReady_) {
      // A check that fails runs the query instead: it never skips a change.
      bool affected = true;
      try {
        QCoro::Task<bool> check = filter_->affected(database());
        affected = co_await std::move(check);
      } catch (...) {
        affected = true;
      }
      if (!alive) co_return false;
      if (!affected) co_return false;
    }
    // Until a run succeeds, the filter's start is not the current result's: the next write
    // runs the query in full.
    filterReady_ = false;
    if (filter_) {
      QCoro::Task<void> mark = filter_->beforeRun(database());
      co_await std::move(mark);
      if (!alive) co_return false;
    }
    QCoro::Task<T> task = query_(database());
    T value = co_await std::move(task);
    if (!alive) co_return false;
    if (filter_) {
      filter_->afterRun(value);
      filterReady_ = true;
    }
    if (distinct_ && current_ && *current_ == value) co_return false;
    current_ = std::move(value);
    co_return true;
  }

 private:
  std::function<QCoro::Task<T>(SqlExecutor&)> query_;
  bool distinct_;
  std::unique_ptr<QueryWatchFilter<T>> filter_;
  bool filterReady_ = false;
  std::optional<T> current_;
};

}  // namespace tovik
