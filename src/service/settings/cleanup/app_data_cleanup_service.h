#pragma once

// Removes the user's data, all of it or only the connection resources, and gives backup restores
// the same protected frame: every producer of data is paused, the routing-data file queue is held
// and the core is stopped while the data is replaced or removed; then everything runs again.

#include <QCoroTask>
#include <QString>
#include <functional>

#include "service/advanced/xray/geodata/geo_data_file_queue.h"

namespace tovik {

class BackupService;
class ConnectionCoordinator;
class DataUpdateService;
class GeoDataService;
class LocalApiService;
class PingService;
class PreferencesKey;
class SqlExecutor;
class SubscriptionService;
class AppEventBus;

inline constexpr const char* kAppDataBusy = "App data is being cleared or restored.";
inline constexpr const char* kRuntimeDirectoryNotDirectory = "Runtime directory must be a directory";

class AppDataCleanupService {
 public:
  // A step of a restore; it runs holding the routing-data file queue's turn it is given.
  using RestoreStep = std::function<QCoro::Task<void>(const FilesTurn& turn)>;

  // Every member but the coordinator, the routing data and the database may be left empty (the
  // component is then not part of this build or this test).
  struct Dependencies {
    ConnectionCoordinator* coordinator = nullptr;
    GeoDataService* geoData = nullptr;
    SqlExecutor* database = nullptr;
    PreferencesKey* preferences = nullptr;
    std::function<AppEventBus*()> eventBus;
    LocalApiService* localApi = nullptr;
    BackupService* backup = nullptr;
    std::function<DataUpdateService*()> dataUpdates;
    SubscriptionService* subscriptions = nullptr;
    PingService* ping = nullptr;
    // The manual server groups' pause; default: none.
    std::function<QCoro::Task<void>()> pauseGroups;
    std::function<void()> resumeGroups;
    // Turns launch at login off; default: none.
    std::function<QCoro::Task<void>()> unregisterLaunchAtLogin;
    // The VPN data directory and the application's cache directory, read on every use.
    std::function<QString()> vpnDataDir;
    std::function<QString()> cacheDir;
  };

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static AppDataCleanupService& instance();
  static void setInstance(AppDataCleanupService* service);

  explicit AppDataCleanupService(Dependencies dependencies);

  // True when all data was cleared, false when another clear or a restore runs. Failures come
  // as AppFailure "cleanup" (something was deleted) or "cleanupBeforeDelete".
  QCoro::Task<bool> clearFromSettings();
  // The same for the servers, subscriptions, routing profiles and custom routing data only.
  QCoro::Task<bool> clearConnectionResources();
  // Runs a restore step in the protected frame (the backup service is not paused: the restore
  // runs inside its own operation). Failures pass on unchanged.
  QCoro::Task<void> runForRestore(RestoreStep step);
  // Puts the backup service's restores into this frame, with the traffic view and the latency
  // failures cleared after each.
  void attachRestores(BackupService& backup);

  bool busy() const { return busy_; }

 private:
  enum class Kind { all, connection, restore };

  QCoro::Task<bool> runClear(Kind kind);
  QCoro::Task<void> frame(Kind kind, RestoreStep step);
  QCoro::Task<void> pauseProducers(bool includeBackup);
  void resumeProducers(bool includeBackup);
  QCoro::Task<void> clearAll(const FilesTurn& turn);
  QCoro::Task<void> clearDatabase();
  void clearRuntimeFiles();
  void clearCache();
  QCoro::Task<void> clearConnection(const FilesTurn& turn);
  QCoro::Task<void> withClearedRuntime(std::function<QCoro::Task<void>()> action);
  void clearViews();
  QString runDir() const;

  Dependencies deps_;
  bool busy_ = false;
  bool deletionStarted_ = false;
};

}  // namespace tovik
