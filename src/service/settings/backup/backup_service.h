#pragma once

// Keeps the user's backup location and schedule and runs every backup operation, one at a
// time: binding a folder (restoring or overwriting a backup found there), writing now or on
// schedule, previewing and restoring. It is the state holder of the backup page.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/completion.h"
#include "core/backup/platform_backup_storage.h"
#include "core/db/sql_executor.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/settings/backup/backup_assets.h"
#include "service/settings/backup/backup_settings.h"

namespace tovik {

inline constexpr const char* kBackupBusy = "Another backup or restore operation is in progress.";
inline constexpr const char* kBackupSettingBusy = "Another backup setting operation is in progress.";
inline constexpr const char* kChooseBackupLocation = "Choose a backup location first.";
inline constexpr const char* kRestoreUnprotected =
    "Restore is unavailable until the application's services have started.";

class BackupService : public QObject {
  Q_OBJECT

 public:
  using PrepareRestore = std::function<QCoro::Task<BackupPreview>()>;
  using OnExisting =
      std::function<QCoro::Task<std::optional<BackupExistingAction>>(BackupTarget target, PrepareRestore prepare)>;
  // Runs a restore step with every producer of data stopped (the data-clearing frame); the step
  // gets the routing-data file queue's turn the frame holds (a default turn when it holds none).
  using RestoreStep = std::function<QCoro::Task<void>(const FilesTurn& turn)>;
  using RestoreFrame = std::function<QCoro::Task<void>(RestoreStep step)>;

  struct Dependencies {
    std::shared_ptr<PlatformBackupStorage> storage;
    PreferencesKey* preferences = nullptr;
    SqlExecutor* database = nullptr;
    GeoDataService* geoData = nullptr;
    std::optional<ConnectionPlatform> platform;  // default: the running platform
    std::function<QDateTime()> now;              // default: the clock
    // Default: none, and a restore is refused: replacing the data while the connection and the
    // other producers of data run would leave them working on rows that are gone.
    RestoreFrame runForRestore;
    std::function<void()> afterRestore;  // clears the traffic view and ping failures
  };

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static BackupService& instance();
  static void setInstance(BackupService* service);
  explicit BackupService(Dependencies dependencies, QObject* parent = nullptr);

  const BackupState& state() const { return state_; }

  QCoro::Task<void> load();
  QCoro::Task<void> checkAutomatic();
  QCoro::Task<void> setInterval(BackupInterval interval);
  QCoro::Task<void> setAutomatic(bool value);
  QCoro::Task<bool> select(bool create, bool local, OnExisting onExisting);
  QCoro::Task<void> unbind();
  QCoro::Task<bool> backupNow();
  QCoro::Task<BackupPreview> preview();
  // The number of routing-data sources still to download.
  QCoro::Task<std::int64_t> restore(BackupPreview preview);
  QCoro::Task<void> pauseForDataClear();
  void resumeAfterDataClear();
  // Puts restores into the data-clearing frame and names what clears the views after them (set
  // once at start-up, both together).
  void setRestoreFrame(RestoreFrame frame, std::function<void()> afterRestore) {
    deps_.runForRestore = std::move(frame);
    deps_.afterRestore = std::move(afterRestore);
  }

 signals:
  void stateChanged(const BackupState& state);

 private:
  QCoro::Task<void> run(BackupOperation operation, std::function<QCoro::Task<void>()> action, bool clearError = true);
  QCoro::Task<void> reload(bool forAutomaticCheck = false);
  BackupTarget target() const;
  QCoro::Task<bool> write(bool automatic);
  QCoro::Task<BackupPreview> readPreview(BackupTarget target);
  QCoro::Task<std::int64_t> restoreNow(BackupPreview preview);
  QCoro::Task<void> saveSettings(BackupSettings settings, bool clearError = false);
  void emitState(BackupState state);
  void setOperation(std::optional<BackupOperation> operation);
  BackupAssets assets();

  Dependencies deps_;
  BackupPreferences preferences_;
  BackupState state_;
  std::shared_ptr<Completion> running_;
  std::shared_ptr<Completion> switching_;
  bool paused_ = false;
  std::uint64_t switchChanges_ = 0;
};

}  // namespace tovik
