#pragma once

// Typed access to every application preference. This is the only place that names the
// "app2." keys: one typed read per key and, where the application changes the value, one
// typed save. A key that holds a value of another type makes its read fail (FormatError);
// no default is substituted then.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/tools/json.h"

namespace tovik {

class PreferenceStore;
class SecretProtector;

class PreferencesKey {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static PreferencesKey& instance();
  static void setInstance(PreferencesKey* service);

  // protector: the protection of the local API settings; without one, the process-wide
  // protector (secretProtector()) is used at the time of each call.
  explicit PreferencesKey(std::shared_ptr<PreferenceStore> store, std::shared_ptr<SecretProtector> protector = nullptr);

  // The device identifier: the stored one when it is not blank (returned exactly as stored),
  // else a new random UUID version 4 that is stored first. Concurrent callers share one load.
  QCoro::Task<QString> readOrCreateHwid();

  QCoro::Task<bool> readFirstRun();
  QCoro::Task<void> saveFirstRun();  // writes false
  QCoro::Task<bool> readPrivacyAccepted();
  QCoro::Task<void> savePrivacyAccepted();  // writes true
  QCoro::Task<bool> readHideDockIcon();

  // Codes chosen by the event bus; stored as given.
  QCoro::Task<std::optional<QString>> readLanguageCode();
  QCoro::Task<void> saveLanguageCode(QString code);
  QCoro::Task<std::optional<QString>> readThemeCode();
  QCoro::Task<void> saveThemeCode(QString code);
  QCoro::Task<std::optional<QString>> readServerSort();
  QCoro::Task<void> saveServerSort(QString code);
  QCoro::Task<std::optional<QString>> readLatencyDisplay();
  QCoro::Task<void> saveLatencyDisplay(QString name);

  QCoro::Task<std::int64_t> readConnectButtonScale();  // 100 when missing
  QCoro::Task<void> saveConnectButtonScale(std::int64_t percent);
  QCoro::Task<bool> readCompactHomeLayout();
  QCoro::Task<void> saveCompactHomeLayout(bool enabled);

  // A set of texts: no repeats, in first-seen order; empty when missing.
  QCoro::Task<QStringList> readCollapsedServerGroups();
  QCoro::Task<void> saveCollapsedServerGroups(QStringList groups);

  QCoro::Task<bool> readDesktopStartHidden();
  QCoro::Task<void> saveDesktopStartHidden(bool hidden);
  QCoro::Task<bool> readConnectOnAppLaunch();
  QCoro::Task<void> saveConnectOnAppLaunch(bool enabled);
  QCoro::Task<bool> readAllowLinkControl();

  // Objects kept packed: two-space JSON text, UTF-8, standard Base64. A packed value that is
  // not Base64, UTF-8 or JSON fails with a FormatError, and so does JSON that is no object.
  QCoro::Task<std::optional<Json>> readPingState();
  QCoro::Task<void> savePingState(Json object);
  QCoro::Task<std::optional<Json>> readAutoUpdate();
  QCoro::Task<void> saveAutoUpdate(Json object);
  QCoro::Task<std::optional<Json>> readBackup();
  QCoro::Task<void> saveBackup(Json object);

  QCoro::Task<std::optional<std::int64_t>> readBackupInterval();
  QCoro::Task<void> saveBackupInterval(std::int64_t interval);
  QCoro::Task<bool> readAutomaticBackup();  // true when missing
  QCoro::Task<void> saveAutomaticBackup(bool enabled);

  // The local API settings hold its access token, so they are stored protected. A value in
  // the plain JSON form of earlier versions is still read (and protected at the next save);
  // one that cannot be unprotected reads as absent.
  QCoro::Task<std::optional<Json>> readLocalApi();
  QCoro::Task<void> saveLocalApi(Json object);

  // Whole seconds since the Unix epoch (the fraction is dropped); read back in local time.
  QCoro::Task<std::optional<QDateTime>> readAppUpdateLastCheckTimestamp();
  QCoro::Task<void> saveAppUpdateLastCheckTimestamp(QDateTime time);
  QCoro::Task<std::optional<QString>> readAppUpdateSkippedVersion();

  // Removes the user-data preferences, keeping the device identifier, the first-run and
  // privacy flags, language, theme and the dock-icon choice.
  QCoro::Task<void> clearUserDataPreferences();

 private:
  struct HwidLoad;
  struct HwidSlot;
  static QCoro::Task<void> runHwidLoad_(std::shared_ptr<PreferenceStore> store, std::shared_ptr<HwidSlot> slot,
                                        std::shared_ptr<HwidLoad> load);
  QCoro::Task<std::optional<Json>> readPacked_(const char* key);
  QCoro::Task<void> savePacked_(const char* key, Json object);
  SecretProtector& protector_();

  std::shared_ptr<PreferenceStore> store_;
  std::shared_ptr<SecretProtector> protectorOverride_;
  std::shared_ptr<HwidSlot> hwidSlot_;
};

}  // namespace tovik
