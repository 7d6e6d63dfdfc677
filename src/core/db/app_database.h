#pragma once

// The application's one database. The process-wide instance is created on first request and
// opens its file lazily on its first statement, on its own worker thread: it creates the
// schema in a new file or upgrades an older one, and remembers a failed creation or upgrade so
// that every later statement fails with the same error until resetAfterOpenFailure.
//
// The database holds no data-access objects: callers build them on an explicit executor, the
// database (CoreConfigDao dao(db)) or a transaction (CoreConfigDao dao(tx)), so that a body
// inside a transaction can only reach the transaction.

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "core/db/sql_executor.h"
#include "core/db/sql_worker.h"
#include "core/db/tables.h"
#include "core/db/transaction.h"
#include "core/db/worker_call.h"

namespace tovik {

// Announces that the process-wide instance was reset, so that watches made on it follow the
// next instance.
class AppDatabaseSlotEvents : public QObject {
  Q_OBJECT

 signals:
  void instanceReset();
};

class AppDatabase final : public QObject, public SqlExecutor {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 16;

  // The process-wide instance, created on first request; creating it touches no file.
  static AppDatabase& instance();
  // A separate instance on the given file (tests and benchmarks); the caller owns it.
  static std::unique_ptr<AppDatabase> createForFile(const QString& file);
  // Where the process-wide instance keeps "db.sqlite"; tests point it at a temporary folder.
  // Nothing means the application-support folder.
  static void setDirectoryOverride(std::optional<QString> directory);
  // "db.sqlite" in the application-support folder; does not open the database.
  static QCoro::Task<QString> databaseFile();
  // Closes the process-wide instance and forgets it, so that the next request opens afresh.
  // Deletes, moves and changes no file.
  static QCoro::Task<void> resetAfterOpenFailure();
  // Ends the process-wide instance when its owner goes down: runs the statements already
  // queued, closes the file and forgets the instance. A reference kept elsewhere stays valid;
  // its later statements fail with "The database is closed", and watches made on it stay on it.
  // The next instance() opens afresh.
  static void shutDownProcessInstance();
  static AppDatabaseSlotEvents& slotEvents();
  // Whether this is the instance in the process-wide slot now.
  bool isProcessInstance() const;

  ~AppDatabase() override;

  // Closes the connection and ends the worker; later statements fail.
  QCoro::Task<void> close();
  const QString& file() const { return file_; }

  AppDatabase& database() override { return *this; }
  int depth() const override { return 0; }

  static const CoreConfigTable& coreConfig() { return CoreConfigTable::instance(); }
  static const SubscriptionTable& subscription() { return SubscriptionTable::instance(); }
  static const GeoDataTable& geoData() { return GeoDataTable::instance(); }
  static const RoutingProfileTable& routingProfile() { return RoutingProfileTable::instance(); }
  static const ConnectionConfigTable& connectionConfig() { return ConnectionConfigTable::instance(); }
  static const ManualServerGroupTable& manualServerGroup() { return ManualServerGroupTable::instance(); }

 signals:
  // Tables changed by a committed write; the watches re-run their queries.
  void tablesUpdated(const QSet<QString>& tables);

 private:
  friend class SqlExecutor;
  friend class Transaction;
  struct WorkerState;

  explicit AppDatabase(QString file);
  static QString defaultFile();
  static void openOnWorker(WorkerState& state);
  // Runs a job on the worker once the file is open and at the current schema. With
  // `expectIdle`, a connection that the job leaves inside a transaction (a failed rollback) is
  // closed, which rolls it back; the next job opens the file again.
  WorkerCall<void> callWorker(std::function<void(SqliteConnection&)> job,
                              std::optional<CancellationSignal> cancel = std::nullopt, bool expectIdle = false);
  void noteWritten(const QSet<QString>& tables) override;

  QString file_;
  bool closed_ = false;  // on the caller's thread; the worker keeps its own flag
  std::shared_ptr<WorkerState> state_;
  std::unique_ptr<SqlWorker> worker_;
};

}  // namespace tovik
