/*
 * Maps each typed getter and setter onto one key of the shared preference store, adding defaults,
 * validation and encoding where the raw stored value is not enough. Plain values pass straight
 * through to the store, some JSON objects are packed as Base64 text, and the local API settings
 * also go through the secret protector. Creating the device identifier is the one operation with
 * shared in-memory state: simultaneous callers join a single load held in a slot. Apart from that
 * slot nothing is cached here, so every read asks the store again.
 */
#include "core/preferences/preferences_key.h"

#include <QDebug>
#include <QUuid>
#include <array>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "core/interfaces/secret_protector.h"
#include "core/preferences/preference_store.h"
#include "core/tools/json_tool.h"

namespace tovik {

namespace {

// These strings are the member names in the preference file. Changing one orphans the value
// already saved under it, and its read then behaves as if the key were missing.
const char kHwid[] = "app2.hwid";
const char kFirstRun[] = "app2.firstRun";
const char kPrivacyAccepted[] = "app2.privacyAccepted";
const char kLanguageCode[] = "app2.languageCode";
const char kThemeCode[] = "app2.themeCode";
const char kHideIconInDock[] = "app2.hideIconInDock";
const char kServerSort[] = "app2.serverSort";
const char kLatencyDisplay[] = "app2.latencyDisplay";
const char kConnectButtonScale[] = "app2.connectButtonScale";
const char kCompactHomeLayout[] = "app2.compactHomeLayout";
const char kCollapsedServerGroups[] = "app2.collapsedServerGroups";
const char kDesktopStartHidden[] = "app2.desktopStartHidden";
const char kConnectOnAppLaunch[] = "app2.connectOnAppLaunch";
const char kAllowLinkControl[] = "app2.allowLinkControl";
const char kPingState[] = "app2.pingState";
const char kAutoUpdate[] = "app2.autoUpdate";
const char kBackup[] = "app2.backup";
const char kBackupInterval[] = "app2.backupInterval";
const char kAutomaticBackup[] = "app2.automaticBackup";
const char kLocalApi[] = "app2.localApi";
const char kAppUpdateLastCheckTimestamp[] = "app2.appUpdateLastCheckTimestamp";
const char kAppUpdateSkippedVersion[] = "app2.appUpdateSkippedVersion";

// Keys of earlier versions: never read or written any more, only removed with the user data.
const char kRunningConfigId[] = "app2.runningConfigId";
const char kLastConfigId[] = "app2.lastConfigId";
const char kVpnStartTimestamp[] = "app2.vpnStartTimestamp";
const char kExpiryReminders[] = "app2.expiryReminders";
const char kXraySettingId[] = "app2.xraySettingId";

// What clearUserDataPreferences() removes; a key not listed here survives the clearing, so each
// new key needs a decision. The size must equal the number of entries: too small does not compile,
// while too large leaves null pointers at the end, from which no std::string can be built.
const std::array<const char*, 21> kUserDataKeys = {
    kRunningConfigId,
    kLastConfigId,
    kVpnStartTimestamp,
    kAppUpdateLastCheckTimestamp,
    kAppUpdateSkippedVersion,
    kPingState,
    kLatencyDisplay,
    kAutoUpdate,
    kBackup,
    kLocalApi,
    kAutomaticBackup,
    kBackupInterval,
    kServerSort,
    kCollapsedServerGroups,
    kExpiryReminders,
    kXraySettingId,
    kDesktopStartHidden,
    kConnectOnAppLaunch,
    kAllowLinkControl,
    kConnectButtonScale,
    kCompactHomeLayout,
};

// Stored times lie within 100,000,000 days either side of the epoch; beyond that a stored
// number names no representable time.
constexpr std::int64_t kMaxEpochSeconds = 8'640'000'000'000;

// Returns a copy, so a caller may pass a temporary. The key goes into the error text to tell which
// preference is malformed; the value itself does not.
Json requireObject(const Json& value, const char* key) {
  if (!value.is_object()) throw FormatError(std::string(key) + " must hold a JSON object");
  return value;
}

Json parseObject(const QByteArray& utf8, const char* key) {
  return requireObject(parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))), key);
}

// Keeps the first occurrence and compares case-sensitively: b, a, b, B becomes b, a, B. Each text
// is searched for in the result so far, so the cost grows with the square of the length, which
// suits short lists.
QStringList withoutRepeats(const QStringList& texts) {
  QStringList unique;
  for (const QString& text : texts) {
    if (!unique.contains(text)) unique.append(text);
  }
  return unique;
}

}  // namespace

// The outcome of one identifier load, shared by everyone waiting for it. Either value or error is
// filled in before done is set, so a waiter may read both without further checks once its wait
// ends.
struct PreferencesKey::HwidLoad {
  std::shared_ptr<Completion> done = Completion::create();
  QString value;
  std::exception_ptr error;
};

// Holds the load in progress, or null when none runs. It is a separate shared object so that the
// detached load can still clear it after the PreferencesKey is gone.
struct PreferencesKey::HwidSlot {
  std::shared_ptr<HwidLoad> pending;
};

namespace {
PreferencesKey* installedPreferencesKey = nullptr;  // owned by the composition root
}  // namespace

PreferencesKey& PreferencesKey::instance() {
  if (installedPreferencesKey == nullptr) throw StateError("The preferences are not set up");
  return *installedPreferencesKey;
}

// Only the raw pointer is kept, without ownership or locking. The owner must pass null before
// destroying the service; instance() then throws again instead of returning a dangling reference.
void PreferencesKey::setInstance(PreferencesKey* service) { installedPreferencesKey = service; }

PreferencesKey::PreferencesKey(std::shared_ptr<PreferenceStore> store, std::shared_ptr<SecretProtector> protector)
    : store_(std::move(store)), protectorOverride_(std::move(protector)), hwidSlot_(std::make_shared<HwidSlot>()) {}

SecretProtector& PreferencesKey::protector_() { return protectorOverride_ ? *protectorOverride_ : secretProtector(); }

QCoro::Task<QString> PreferencesKey::readOrCreateHwid() {
  // No suspension lies between this check and storing the new load, so callers on one thread
  // cannot both start one. The load is put in the slot before it is started because a QCoro task
  // runs at once up to its first suspension, and may even finish and clear the slot within the
  // call.
  auto load = hwidSlot_->pending;
  if (!load) {
    load = std::make_shared<HwidLoad>();
    hwidSlot_->pending = load;
    runHwidLoad_(store_, hwidSlot_, load);  // detached: it finishes the shared load
  }
  // The local pointer keeps the result alive although the slot has already been cleared by the
  // time a waiter resumes.
  co_await load->done->wait();
  // Every caller that joined this load gets the same failure; a call made afterwards starts a new
  // attempt.
  if (load->error) std::rethrow_exception(load->error);
  // A copy: QCoro moves from a co_returned lvalue, which would empty the shared result.
  co_return QString(load->value);
}

// Static and given shared pointers by value, so it touches no member of the service and can finish
// after the service is destroyed.
QCoro::Task<void> PreferencesKey::runHwidLoad_(std::shared_ptr<PreferenceStore> store, std::shared_ptr<HwidSlot> slot,
                                               std::shared_ptr<HwidLoad> load) {
  try {
    const std::optional<QString> stored = co_await store->readText(kHwid);
    // Trimming only decides whether the text is blank. A stored " abc " is returned with its
    // spaces, while "   " is replaced by a new identifier.
    if (stored && !stored->trimmed().isEmpty()) {
      load->value = *stored;
    } else {
      const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // Written before it is published: if the write fails, the callers get the error and never an
      // identifier that the next start would not know.
      co_await store->writeText(kHwid, created);
      load->value = created;
    }
  } catch (...) {
    // Nobody awaits this detached task, so the failure has to travel through the load. If it
    // escaped here, done would never be set and the callers would wait for ever.
    load->error = std::current_exception();
  }
  // Forget the load once it has ended, so a later call reads the store again.
  if (slot->pending == load) slot->pending.reset();
  // Last on purpose: setting it lets the waiters go on, and by then the result is complete and the
  // slot is free for a new load.
  load->done->set();
}

// A missing key means a first run. The only save writes false, and clearing the user data leaves
// this key alone, so the answer does not return to true that way.
QCoro::Task<bool> PreferencesKey::readFirstRun() { co_return (co_await store_->readBool(kFirstRun)).value_or(true); }
QCoro::Task<void> PreferencesKey::saveFirstRun() { co_await store_->writeBool(kFirstRun, false); }

QCoro::Task<bool> PreferencesKey::readPrivacyAccepted() {
  co_return (co_await store_->readBool(kPrivacyAccepted)).value_or(false);
}
QCoro::Task<void> PreferencesKey::savePrivacyAccepted() { co_await store_->writeBool(kPrivacyAccepted, true); }

QCoro::Task<bool> PreferencesKey::readHideDockIcon() {
  co_return (co_await store_->readBool(kHideIconInDock)).value_or(false);
}

// This and the similar forwarders below are no coroutines: they hand back the store's own task. A
// missing key stays an empty optional, so the default is the caller's choice.
QCoro::Task<std::optional<QString>> PreferencesKey::readLanguageCode() { return store_->readText(kLanguageCode); }
QCoro::Task<void> PreferencesKey::saveLanguageCode(QString code) { return store_->writeText(kLanguageCode, code); }
QCoro::Task<std::optional<QString>> PreferencesKey::readThemeCode() { return store_->readText(kThemeCode); }
QCoro::Task<void> PreferencesKey::saveThemeCode(QString code) { return store_->writeText(kThemeCode, code); }
QCoro::Task<std::optional<QString>> PreferencesKey::readServerSort() { return store_->readText(kServerSort); }
QCoro::Task<void> PreferencesKey::saveServerSort(QString code) { return store_->writeText(kServerSort, code); }
QCoro::Task<std::optional<QString>> PreferencesKey::readLatencyDisplay() { return store_->readText(kLatencyDisplay); }
QCoro::Task<void> PreferencesKey::saveLatencyDisplay(QString name) { return store_->writeText(kLatencyDisplay, name); }

QCoro::Task<std::int64_t> PreferencesKey::readConnectButtonScale() {
  co_return (co_await store_->readInt(kConnectButtonScale)).value_or(100);
}
// Stored as given, without a range check; the read does not clamp it either.
QCoro::Task<void> PreferencesKey::saveConnectButtonScale(std::int64_t percent) {
  return store_->writeInt(kConnectButtonScale, percent);
}

QCoro::Task<bool> PreferencesKey::readCompactHomeLayout() {
  co_return (co_await store_->readBool(kCompactHomeLayout)).value_or(false);
}
QCoro::Task<void> PreferencesKey::saveCompactHomeLayout(bool enabled) {
  return store_->writeBool(kCompactHomeLayout, enabled);
}

// Repeats are dropped on reading as well as on saving, so a list that entered the file some other
// way still comes back as a set.
QCoro::Task<QStringList> PreferencesKey::readCollapsedServerGroups() {
  co_return withoutRepeats((co_await store_->readTextList(kCollapsedServerGroups)).value_or(QStringList{}));
}
QCoro::Task<void> PreferencesKey::saveCollapsedServerGroups(QStringList groups) {
  return store_->writeTextList(kCollapsedServerGroups, withoutRepeats(groups));
}

QCoro::Task<bool> PreferencesKey::readDesktopStartHidden() {
  co_return (co_await store_->readBool(kDesktopStartHidden)).value_or(false);
}
QCoro::Task<void> PreferencesKey::saveDesktopStartHidden(bool hidden) {
  return store_->writeBool(kDesktopStartHidden, hidden);
}

QCoro::Task<bool> PreferencesKey::readConnectOnAppLaunch() {
  co_return (co_await store_->readBool(kConnectOnAppLaunch)).value_or(false);
}
QCoro::Task<void> PreferencesKey::saveConnectOnAppLaunch(bool enabled) {
  return store_->writeBool(kConnectOnAppLaunch, enabled);
}

QCoro::Task<bool> PreferencesKey::readAllowLinkControl() {
  co_return (co_await store_->readBool(kAllowLinkControl)).value_or(false);
}

// A missing key gives an empty optional, but a value that is present and malformed throws. The key
// pointer is used again after the suspension, so it must outlive the call; the constants above do.
QCoro::Task<std::optional<Json>> PreferencesKey::readPacked_(const char* key) {
  const std::optional<QString> stored = co_await store_->readText(key);
  if (!stored) co_return std::nullopt;
  co_return requireObject(JsonTool::decodeBase64ToJson(stored->toStdString()), key);
}

// The object check runs before the store is touched, so a wrong JSON type fails the task and
// leaves the earlier value in place.
QCoro::Task<void> PreferencesKey::savePacked_(const char* key, Json object) {
  co_await store_->writeText(key, QString::fromStdString(JsonTool::encodeJsonToBase64(requireObject(object, key))));
}

QCoro::Task<std::optional<Json>> PreferencesKey::readPingState() { return readPacked_(kPingState); }
QCoro::Task<void> PreferencesKey::savePingState(Json object) { return savePacked_(kPingState, std::move(object)); }
QCoro::Task<std::optional<Json>> PreferencesKey::readAutoUpdate() { return readPacked_(kAutoUpdate); }
QCoro::Task<void> PreferencesKey::saveAutoUpdate(Json object) { return savePacked_(kAutoUpdate, std::move(object)); }
QCoro::Task<std::optional<Json>> PreferencesKey::readBackup() { return readPacked_(kBackup); }
QCoro::Task<void> PreferencesKey::saveBackup(Json object) { return savePacked_(kBackup, std::move(object)); }

QCoro::Task<std::optional<std::int64_t>> PreferencesKey::readBackupInterval() {
  return store_->readInt(kBackupInterval);
}
QCoro::Task<void> PreferencesKey::saveBackupInterval(std::int64_t interval) {
  return store_->writeInt(kBackupInterval, interval);
}

// Missing means on, unlike most of the switches above, which default to false.
QCoro::Task<bool> PreferencesKey::readAutomaticBackup() {
  co_return (co_await store_->readBool(kAutomaticBackup)).value_or(true);
}
QCoro::Task<void> PreferencesKey::saveAutomaticBackup(bool enabled) {
  return store_->writeBool(kAutomaticBackup, enabled);
}

QCoro::Task<std::optional<Json>> PreferencesKey::readLocalApi() {
  const std::optional<QString> stored = co_await store_->readText(kLocalApi);
  if (!stored) co_return std::nullopt;
  // Earlier versions stored the object as plain JSON text; protected values are Base64,
  // which never begins with a bracket.
  const QString trimmed = stored->trimmed();
  // An opening square bracket is accepted here although only objects are valid: such text then
  // fails with a FormatError in parseObject instead of being taken for Base64 and reported as
  // absent.
  if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
    // Outside the try block below, so malformed plain text reaches the caller as an error and is
    // not overwritten.
    Json object = parseObject(stored->toUtf8(), kLocalApi);
    // The access token must not stay in the clear until some later save: it is sealed now. The
    // settings read are good either way, so a failed seal is logged and tried at the next read.
    try {
      co_await saveLocalApi(object);
    } catch (...) {
      logHandledFailure("Sealing the plain local API settings");
    }
    co_return object;
  }
  // Strict decoding matters: by default Qt skips characters outside the alphabet and would pass
  // altered bytes on to the protector.
  auto decoded = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  std::optional<QByteArray> clear;
  // Text that is no Base64, or decodes to nothing, leaves clear empty and so ends like a value the
  // protector rejects: a warning and an absent result.
  if (decoded && !decoded.decoded.isEmpty()) clear = protector_().unprotect(*decoded);
  if (!clear) {
    // The value itself is never logged.
    qWarning() << "Reading the local API settings failed: the stored value cannot be unprotected";
    co_return std::nullopt;
  }
  // Once unprotected, content that is not a JSON object is an error and no longer counts as
  // absent.
  co_return parseObject(*clear, kLocalApi);
}

// Checks, serializes, protects and encodes in that order, and writes last, so a failure in an
// earlier step leaves the stored settings unchanged. Base64 is pure ASCII, which makes the Latin-1
// conversions here and in the read lossless.
QCoro::Task<void> PreferencesKey::saveLocalApi(Json object) {
  const std::string text = writeJsonIndented(requireObject(object, kLocalApi));
  const QByteArray protectedBytes = protector_().protect(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  co_await store_->writeText(kLocalApi, QString::fromLatin1(protectedBytes.toBase64()));
}

QCoro::Task<std::optional<QDateTime>> PreferencesKey::readAppUpdateLastCheckTimestamp() {
  const std::optional<std::int64_t> seconds = co_await store_->readInt(kAppUpdateLastCheckTimestamp);
  if (!seconds) co_return std::nullopt;
  // The limit is 100,000,000 days times 86,400 seconds, or 8,640,000,000,000, and is itself
  // allowed. Checking first also keeps the later conversion to milliseconds well within 64 bits.
  if (*seconds > kMaxEpochSeconds || *seconds < -kMaxEpochSeconds) {
    throw FormatError(std::string(kAppUpdateLastCheckTimestamp) + " is outside the range of representable times");
  }
  co_return QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime);
}

// Since this is a coroutine, the error for an invalid time arrives when the task is awaited. For
// example, 1,999 ms after the epoch is stored as 1 and reads back as exactly one second.
QCoro::Task<void> PreferencesKey::saveAppUpdateLastCheckTimestamp(QDateTime time) {
  if (!time.isValid()) throw ArgumentError("An invalid time cannot be stored", "time");
  // Integer division drops the fraction toward zero.
  co_await store_->writeInt(kAppUpdateLastCheckTimestamp, time.toMSecsSinceEpoch() / 1000);
}

QCoro::Task<std::optional<QString>> PreferencesKey::readAppUpdateSkippedVersion() {
  return store_->readText(kAppUpdateSkippedVersion);
}

QCoro::Task<void> PreferencesKey::clearUserDataPreferences() {
  // One write removes them all, so the clearing either happens as a whole or not at all.
  return store_->remove(std::vector<std::string>(kUserDataKeys.begin(), kUserDataKeys.end()));
}

}  // namespace tovik
