/*
 * Converts the backup binding to and from JSON, passes the backup preferences through typed
 * accessors, and summarises a backup that is about to be restored. Reading goes from the stored
 * JSON through fromJson, which checks types and date ranges, so a damaged value surfaces as a
 * FormatError from read(). The interval is lenient instead: an unknown number of hours falls back
 * to a default. The preview methods derive their answers from the document and the plan on each
 * call and keep no state.
 */
#include "service/settings/backup/backup_settings.h"

#include <cmath>

#include "core/errors/errors.h"
#include "core/preferences/preferences_key.h"

namespace tovik {

namespace {

constexpr std::int64_t kMaxDateMilliseconds = 8'640'000'000'000'000;

// An unset time becomes JSON null, which dateOf reads back as unset, so the round trip keeps the
// difference between no date and a date of zero.
Json milliseconds(const std::optional<QDateTime>& time) {
  if (!time) return Json();
  return time->toMSecsSinceEpoch();
}

// A missing member and a null one both mean unset; a fraction such as 1.5 or a string is refused,
// not converted.
std::optional<QDateTime> dateOf(const Json& json, const char* key) {
  const auto member = json.find(key);
  if (member == json.end() || member->is_null()) return std::nullopt;
  if (!member->is_number_integer()) throw FormatError(std::string("Invalid backup settings: ") + key);
  const std::int64_t value = member->get<std::int64_t>();
  // The bound is inclusive on both sides: a value equal to it passes, one millisecond beyond
  // fails.
  if (value > kMaxDateMilliseconds || value < -kMaxDateMilliseconds) {
    throw FormatError(std::string("Invalid backup settings: ") + key);
  }
  return QDateTime::fromMSecsSinceEpoch(value);
}

}  // namespace

BackupInterval backupIntervalFromHours(std::int64_t hours) {
  // Only exact matches count: 24 gives oneDay, while 100 matches none and ends as threeDays.
  for (const BackupInterval interval : {BackupInterval::oneDay, BackupInterval::threeDays, BackupInterval::oneWeek}) {
    if (static_cast<std::int64_t>(interval) == hours) return interval;
  }
  return BackupInterval::threeDays;
}

Json BackupSettings::toJson() const {
  return Json{{"target", target ? target->toJson() : Json()},
              {"boundAt", milliseconds(boundAt)},
              {"lastSuccess", milliseconds(lastSuccess)},
              {"lastAttempt", milliseconds(lastAttempt)}};
}

BackupSettings BackupSettings::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("Invalid backup settings");
  BackupSettings settings;
  const auto target = json.find("target");
  // The nested target validates itself, and its failure leaves this function unchanged.
  if (target != json.end() && !target->is_null()) settings.target = BackupTarget::fromJson(*target);
  settings.boundAt = dateOf(json, "boundAt");
  settings.lastSuccess = dateOf(json, "lastSuccess");
  settings.lastAttempt = dateOf(json, "lastAttempt");
  return settings;
}

QCoro::Task<BackupSettings> BackupPreferences::read() {
  const std::optional<Json> stored = co_await preferences_.readBackup();
  co_return stored ? BackupSettings::fromJson(*stored) : BackupSettings{};
}

QCoro::Task<void> BackupPreferences::save(BackupSettings settings) {
  co_await preferences_.saveBackup(settings.toJson());
}

QCoro::Task<bool> BackupPreferences::automatic() { co_return co_await preferences_.readAutomaticBackup(); }

QCoro::Task<void> BackupPreferences::saveAutomatic(bool value) { co_await preferences_.saveAutomaticBackup(value); }

QCoro::Task<BackupInterval> BackupPreferences::interval() {
  const std::optional<std::int64_t> hours = co_await preferences_.readBackupInterval();
  // The 72 stands for a missing preference and maps to threeDays, the same result as an unknown
  // value.
  co_return backupIntervalFromHours(hours.value_or(72));
}

QCoro::Task<void> BackupPreferences::saveInterval(BackupInterval interval) {
  co_await preferences_.saveBackupInterval(static_cast<std::int64_t>(interval));
}

std::int64_t BackupPreview::nodes() const {
  std::int64_t count = 0;
  for (const BackupCoreConfig& config : document.coreConfigs) count += config.type == "outbound" ? 1 : 0;
  return count;
}

std::int64_t BackupPreview::raw() const {
  std::int64_t count = 0;
  for (const BackupCoreConfig& config : document.coreConfigs) count += config.type == "raw" ? 1 : 0;
  return count;
}

std::int64_t BackupPreview::pending() const {
  // Both sizes are made signed before subtracting, so the result cannot wrap: 5 inputs with 2
  // ready give 3.
  return static_cast<std::int64_t>(plan.inputs.size()) - static_cast<std::int64_t>(plan.ready.size());
}

std::vector<std::string> BackupPreview::conflicts() const {
  std::vector<std::string> out;
  for (const GeoDataData& row : plan.conflicts) out.push_back(row.name.toStdString() + ".dat");
  return out;
}

bool BackupPreview::empty() const {
  // Only the document decides; the routing-data plan is not looked at.
  return document.manualGroups.empty() && document.coreConfigs.empty() && document.subscriptions.empty() &&
         document.routingProfiles.empty();
}

}  // namespace tovik
