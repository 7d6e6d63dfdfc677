#pragma once

// The application's one database. The process-wide instance is created on first request and
// opens its file lazily on its first statement, on its own worker thread: it creates the
// schema in a new file or upgrades an older one, and remembers a failed creation or upgrade so
// that every later statement fails with the same error until resetAfterOpenFailure.

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "core/db/config_writer.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/geo_data_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/db/sql_executor.h"
#include "core/db/sql_worker.h"
#include "core/db/subscription_dao.h"
#include "core/db/tables.h"
#include "core/db/transaction.h"
#include "core/db/worker_call.h"

namespace tovik {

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

  CoreConfigDao& coreConfigDao() { return coreConfigDao_; }
  SubscriptionDao& subscriptionDao() { return subscriptionDao_; }
  GeoDataDao& geoDataDao() { return geoDataDao_; }
  RoutingProfileDao& routingProfileDao() { return routingProfileDao_; }
  ConnectionConfigDao& connectionConfigDao() { return connectionConfigDao_; }
  ManualServerGroupDao& manualServerGroupDao() { return manualServerGroupDao_; }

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
  // Runs a job on the worker once the file is open and at the current schema.
  WorkerCall<void> callWorker(std::function<void(SqliteConnection&)> job);
  void noteWritten(const QSet<QString>& tables) override;

  QString file_;
  bool closed_ = false;  // on the caller's thread; the worker keeps its own flag
  std::shared_ptr<WorkerState> state_;
  std::unique_ptr<SqlWorker> worker_;
  CoreConfigDao coreConfigDao_;
  SubscriptionDao subscriptionDao_;
  GeoDataDao geoDataDao_;
  RoutingProfileDao routingProfileDao_;
  ConnectionConfigDao connectionConfigDao_;
  ManualServerGroupDao manualServerGroupDao_;
};

}  // namespace tovik
