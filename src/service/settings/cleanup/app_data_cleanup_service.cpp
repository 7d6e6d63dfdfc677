/*
 * Clears user data, or runs a restore step, while everything that could write data is held still.
 * Each public operation ends up in frame(), which marks the service busy, pauses the producers,
 * takes the routing-data file turn, stops the core, does the work and then resumes the producers
 * whether or not it failed. The busy flag keeps two operations from overlapping, and a second flag
 * records whether deletion had begun, which picks the failure code a clear reports. A full clear
 * empties files and tables directly, while a connection clear goes through the routing-data
 * restore with no sources and can put the runtime directory back.
 */
#include "service/settings/cleanup/app_data_cleanup_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <exception>
#include <utility>
#include <vector>

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/transaction.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "core/preferences/preferences_key.h"
#include "service/advanced/auto_update/data_update_service.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/settings/backup/backup_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/ping/ping_service.h"

namespace tovik {

namespace {

// Not owned: whoever installs the service must keep it alive, and installing null makes instance()
// throw again.
AppDataCleanupService* installed = nullptr;

// Deletes one directory entry without following it when it is a link.
bool removeEntry(const QFileInfo& entry) {
  // isDir() follows links, so the link test is needed: a link to a folder must lose only the link,
  // not the contents of its target.
  if (entry.isDir() && !entry.isSymLink()) return QDir(entry.filePath()).removeRecursively();
  return QFile::remove(entry.filePath());
}

QFileInfoList entriesOf(const QString& directory) {
  // Hidden brings in dot files and System brings in broken links, sockets and pipes, which would
  // otherwise be left behind.
  return QDir(directory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The tables the two clear operations empty, in the order they are emptied.
const char* const kConnectionTables[] = {"core_config", "manual_server_group", "subscription", "routing_profile"};

QCoro::Task<void> deleteConnectionRows(Transaction& tx) {
  for (const char* table : kConnectionTables) {
    co_await tx.write(QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromLatin1(table)));
  }
}

}  // namespace

AppDataCleanupService& AppDataCleanupService::instance() {
  if (installed == nullptr) throw StateError("The data clearing service is not set up");
  return *installed;
}

void AppDataCleanupService::setInstance(AppDataCleanupService* service) { installed = service; }

AppDataCleanupService::AppDataCleanupService(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.cacheDir) deps_.cacheDir = [] { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); };
  // An empty data directory makes runDir() empty, and the runtime steps then skip their file work.
  if (!deps_.vpnDataDir) deps_.vpnDataDir = [] { return QString(); };
}

QString AppDataCleanupService::runDir() const {
  const QString base = deps_.vpnDataDir();
  return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("run"));
}

QCoro::Task<bool> AppDataCleanupService::clearFromSettings() {
  const bool done = co_await runClear(Kind::all);
  co_return done;
}

QCoro::Task<bool> AppDataCleanupService::clearConnectionResources() {
  const bool done = co_await runClear(Kind::connection);
  co_return done;
}

QCoro::Task<void> AppDataCleanupService::runForRestore(RestoreStep step) {
  // A restore that comes while busy is an error, unlike a clear, which reports false. The test and
  // the setting of the flag in frame() have no suspension between them, so no other operation on
  // the same thread can slip in.
  if (busy_) throw StateError(kAppDataBusy);
  co_await frame(Kind::restore, std::move(step));
}

void AppDataCleanupService::attachRestores(BackupService& backup) {
  // Both callbacks hold this service by pointer, so it must outlive their use by the backup
  // service.
  backup.setRestoreFrame([this](RestoreStep step) { return runForRestore(std::move(step)); }, [this] { clearViews(); });
}

QCoro::Task<bool> AppDataCleanupService::runClear(Kind kind) {
  if (busy_) co_return false;
  std::exception_ptr error;
  try {
    co_await frame(kind, {});
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return true;
  // The flag is read after frame() has ended and still describes this run, since only the next
  // frame() resets it. A failed pause gives "cleanupBeforeDelete"; a failed table delete gives
  // "cleanup".
  const std::string code = deletionStarted_ ? "cleanup" : "cleanupBeforeDelete";
  throw AppFailure(failureCategory(error), code, error);
}

QCoro::Task<void> AppDataCleanupService::frame(Kind kind, RestoreStep step) {
  busy_ = true;
  deletionStarted_ = false;
  // A restore runs inside the backup service's own operation, so pausing that service here would
  // wait for work that is itself waiting for this frame.
  const bool includeBackup = kind != Kind::restore;
  std::exception_ptr error;
  try {
    co_await pauseProducers(includeBackup);
    auto body = [this, kind, step](const FilesTurn& turn) -> QCoro::Task<void> {
      // The core stops only once the file turn is held, and before any data is touched, for clears
      // and restores alike.
      co_await deps_.coordinator->stopForMaintenance();
      if (kind == Kind::restore) {
        co_await step(turn);
        co_return;
      }
      // Set just before the clear begins, so failures up to here count as having deleted nothing.
      // A restore never sets it.
      deletionStarted_ = true;
      if (kind == Kind::all) {
        co_await clearAll(turn);
      } else {
        co_await clearConnection(turn);
      }
    };
    QCoro::Task<void> held = deps_.geoData->withFiles(std::move(body));
    co_await std::move(held);
  } catch (...) {
    error = std::current_exception();
  }
  // Runs after a failure too, even one from pausing, so a producer may be resumed although its
  // pause failed. Without this the producers would stay paused after one failed clear.
  resumeProducers(includeBackup);
  busy_ = false;
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> AppDataCleanupService::pauseProducers(bool includeBackup) {
  // Started together, in this order; each completes once its running work has ended.
  std::vector<QCoro::Task<void>> pauses;
  if (deps_.localApi) pauses.push_back(deps_.localApi->pauseForDataClear());
  if (includeBackup && deps_.backup) pauses.push_back(deps_.backup->pauseForDataClear());
  DataUpdateService* updates = deps_.dataUpdates ? deps_.dataUpdates() : nullptr;
  if (updates) pauses.push_back(updates->pauseForDataClear());
  if (deps_.pauseGroups) pauses.push_back(deps_.pauseGroups());
  if (deps_.subscriptions) pauses.push_back(deps_.subscriptions->pauseForDataClear());
  if (deps_.ping) pauses.push_back(deps_.ping->pauseForDataClear());
  pauses.push_back(deps_.coordinator->pauseForDataClear());
  pauses.push_back(deps_.geoData->pauseForDataClear());
  std::exception_ptr first;
  // Each pause is awaited even after one has failed, so nothing is still winding down when frame()
  // resumes the producers. Only the first failure is passed on.
  for (QCoro::Task<void>& pause : pauses) {
    try {
      co_await std::move(pause);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void AppDataCleanupService::resumeProducers(bool includeBackup) {
  if (deps_.localApi) deps_.localApi->resumeAfterDataClear();
  deps_.geoData->resumeAfterDataClear();
  deps_.coordinator->resumeAfterDataClear();
  if (deps_.ping) deps_.ping->resumeAfterDataClear();
  if (deps_.subscriptions) deps_.subscriptions->resumeAfterDataClear();
  if (deps_.resumeGroups) deps_.resumeGroups();
  DataUpdateService* updates = deps_.dataUpdates ? deps_.dataUpdates() : nullptr;
  if (updates) updates->resumeAfterDataClear();
  if (includeBackup && deps_.backup) deps_.backup->resumeAfterDataClear();
}

void AppDataCleanupService::clearViews() {
  deps_.coordinator->clearTrafficView();
  AppEventBus* bus = deps_.eventBus ? deps_.eventBus() : nullptr;
  if (bus) bus->clearPingFailures();
}

QCoro::Task<void> AppDataCleanupService::clearAll(const FilesTurn& turn) {
  // The steps run in order and a failure stops the rest, with no way back for those already done:
  // if a runtime file cannot be deleted, the preferences and tables are already cleared while the
  // routing data and the cache have not been reached.
  if (deps_.unregisterLaunchAtLogin) co_await deps_.unregisterLaunchAtLogin();
  if (deps_.preferences) co_await deps_.preferences->clearUserDataPreferences();
  AppEventBus* bus = deps_.eventBus ? deps_.eventBus() : nullptr;
  if (bus) {
    bus->resetServerSort();
    bus->resetLatencyDisplay();
    bus->resetCompactHomeLayout();
  }
  if (deps_.localApi) deps_.localApi->clearAfterDataClear();
  co_await clearDatabase();
  clearRuntimeFiles();
  clearViews();
  // Passes on the turn already held, which shows the routing-data service that the queue is taken.
  co_await deps_.geoData->resetAfterDataClear(turn);
  clearCache();
}

QCoro::Task<void> AppDataCleanupService::clearDatabase() {
  // One transaction covers the routing-data rows, the connection tables and the stored
  // configuration, so a failure in one of them leaves the database as it was.
  auto body = [](Transaction& tx) -> QCoro::Task<void> {
    co_await tx.write(QStringLiteral("DELETE FROM \"geo_data\""));
    co_await deleteConnectionRows(tx);
    co_await ConnectionConfigDao(tx).reset();
  };
  co_await deps_.database->transaction(std::move(body));
}

void AppDataCleanupService::clearRuntimeFiles() {
  const QString directory = runDir();
  // A missing directory counts as already cleared.
  if (directory.isEmpty() || !QFileInfo(directory).isDir()) return;
  for (const QFileInfo& entry : entriesOf(directory)) {
    // Stops at the first entry that will not go, unlike clearCache(), which ignores such failures.
    if (!removeEntry(entry)) throw FileSystemError("Runtime file could not be deleted", entry.filePath().toStdString());
  }
}

void AppDataCleanupService::clearCache() {
  const QString directory = deps_.cacheDir();
  if (directory.isEmpty() || !QFileInfo(directory).isDir()) return;
  // An entry held by another process stays; the rest still goes.
  for (const QFileInfo& entry : entriesOf(directory)) removeEntry(entry);
}

QCoro::Task<void> AppDataCleanupService::clearConnection(const FilesTurn& turn) {
  // Read before anything is removed, because the policy is the part of the configuration that is
  // carried over.
  const ConnectionConfiguration current = co_await deps_.coordinator->configuration();
  const PlatformPolicy policy = current.policy;
  // The empty list asks for a plan with no sources, so the restore below replaces the custom
  // routing data with nothing.
  GeoDataRestorePlan plan = co_await deps_.geoData->previewRestore({}, turn);
  GeoDataService* geoData = deps_.geoData;
  auto action = [geoData, policy, plan, turn]() -> QCoro::Task<void> {
    GeoDataRestoreCommit commit = [policy](Transaction& tx, GeoDataRowWriter sourceRows,
                                           const FilesTurn&) -> QCoro::Task<void> {
      // A fresh configuration takes only the old policy; its other parts keep their defaults and
      // so refer to none of the deleted rows.
      ConnectionConfiguration next;
      next.policy = policy;
      auto assets = [sourceRows](Transaction& inner) -> QCoro::Task<void> {
        // The source rows and the connection rows change within the configuration's commit, so the
        // new configuration is not stored without them.
        co_await sourceRows(inner);
        co_await deleteConnectionRows(inner);
      };
      co_await ConnectionConfigDao(tx).commit(QString::fromStdString(next.encode()), std::move(assets));
    };
    co_await geoData->restoreSources(plan, std::move(commit), turn);
  };
  co_await withClearedRuntime(std::move(action));
  clearViews();
}

QCoro::Task<void> AppDataCleanupService::withClearedRuntime(std::function<QCoro::Task<void>()> action) {
  const QString directory = runDir();
  const QFileInfo info(directory);
  // With no runtime directory there is nothing to park or put back, so the action runs alone.
  if (directory.isEmpty() || !info.exists()) {
    co_await action();
    co_return;
  }
  if (!info.isDir()) throw FileSystemError(kRuntimeDirectoryNotDirectory, directory.toStdString());
  // Created beside the runtime directory, so moving that directory in is a rename within one
  // parent folder and not a copy between disks.
  QTemporaryDir parking(QDir(deps_.vpnDataDir()).filePath(QStringLiteral(".velmora-runtime-clear-XXXXXX")));
  if (!parking.isValid()) {
    throw FileSystemError("Runtime directory could not be parked", parking.errorString().toStdString());
  }
  parking.setAutoRemove(true);  // deleted with its contents in every case; a failure is ignored
  const QString parked = parking.filePath(QStringLiteral("run"));
  if (!QDir().rename(directory, parked)) {
    throw FileSystemError("Runtime directory could not be moved", directory.toStdString());
  }
  std::exception_ptr error;
  try {
    // The action finds an empty runtime directory in the usual place while the old contents wait
    // in the parking folder.
    if (!QDir().mkpath(directory))
      throw FileSystemError("Runtime directory could not be created", directory.toStdString());
    co_await action();
  } catch (...) {
    error = std::current_exception();
  }
  // On success the parking folder is deleted as it leaves scope, and the old runtime files go with
  // it.
  if (!error) co_return;
  // Whatever the action left must go first, because the parked directory cannot be renamed onto
  // one that has contents.
  if (QFileInfo::exists(directory)) QDir(directory).removeRecursively();
  QDir().rename(parked, directory);
  std::rethrow_exception(error);
}

}  // namespace tovik
