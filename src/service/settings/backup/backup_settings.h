#pragma once

// The backup binding kept across runs (preference "app2.backup"), the typed access to the three
// backup preferences, and the records the backup page shows.

#include <QCoroTask>
#include <QDateTime>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/backup/backup_document.h"
#include "core/backup/platform_backup_storage.h"
#include "service/advanced/xray/geodata/geo_data_restore_plan.h"

namespace tovik {

class PreferencesKey;

// The automatic backup interval, in whole hours.
enum class BackupInterval : std::int64_t { oneDay = 24, threeDays = 72, oneWeek = 168 };
// The interval of that many hours, or threeDays.
BackupInterval backupIntervalFromHours(std::int64_t hours);

struct BackupSettings {
  std::optional<BackupTarget> target;
  std::optional<QDateTime> boundAt;  // set only when bound by restoring its backup
  std::optional<QDateTime> lastSuccess;
  std::optional<QDateTime> lastAttempt;

  Json toJson() const;
  // A member of the wrong type, or a date out of range, is a FormatError.
  static BackupSettings fromJson(const Json& json);
  bool operator==(const BackupSettings&) const = default;
};

class BackupPreferences {
 public:
  explicit BackupPreferences(PreferencesKey& preferences) : preferences_(preferences) {}

  QCoro::Task<BackupSettings> read();
  QCoro::Task<void> save(BackupSettings settings);
  QCoro::Task<bool> automatic();  // true when missing
  QCoro::Task<void> saveAutomatic(bool value);
  QCoro::Task<BackupInterval> interval();  // threeDays when missing
  QCoro::Task<void> saveInterval(BackupInterval interval);

 private:
  PreferencesKey& preferences_;
};

enum class BackupOperation { loading, reading, restoring, saving, selecting, writing };
enum class BackupExistingAction { restore, overwrite };

struct BackupState {
  BackupSettings settings;
  bool automatic = true;
  bool changingAutomatic = false;
  BackupInterval interval = BackupInterval::threeDays;
  std::optional<BackupOperation> operation;  // none: idle
  std::exception_ptr error;
};

// A backup read for restoring, with the routing-data plan made for its sources.
struct BackupPreview {
  BackupDocument document;
  GeoDataRestorePlan plan;

  std::int64_t nodes() const;
  std::int64_t raw() const;
  std::int64_t groups() const { return static_cast<std::int64_t>(document.manualGroups.size()); }
  std::int64_t pending() const;
  std::vector<std::string> conflicts() const;
  QDateTime createdAt() const { return QDateTime::fromMSecsSinceEpoch(document.createdAt); }
  bool empty() const;
};

}  // namespace tovik
