/*
 * Runs the backup operations as coroutines and publishes each change as a whole new BackupState
 * through stateChanged. Loading, previewing, writing, binding, restoring and saving the interval
 * go through run, which refuses a second operation while running_ is set. The automatic switch has
 * its own marker, switching_, so it can be changed during a backup. Clearing data sets paused_ and
 * waits for both markers, which is why writing and binding test paused_ again after their long
 * waits.
 */
#include "service/settings/backup/backup_service.h"

#include "core/async/run_in_pool.h"
#include "core/constants/platform.h"
#include "core/db/app_database.h"
#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "core/preferences/preferences_key.h"
#include "service/settings/backup/backup_asset_validation.h"

namespace tovik {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;

// The job owns a copy of the document, so the pool thread shares nothing with the waiting
// coroutine. The check comes before the encoding, so an invalid document yields no bytes to store.
QCoro::Task<QByteArray> encodeOnWorker(BackupDocument document) {
  auto job = [document] {
    validateBackupAssets(document);
    return encodeBackup(document);
  };
  QByteArray bytes = co_await runInPool(std::move(job));
  co_return bytes;
}

QCoro::Task<BackupDocument> decodeOnWorker(QByteArray bytes) {
  auto job = [bytes] {
    BackupDocument document = decodeBackup(bytes);
    validateBackupAssets(document);
    return document;
  };
  BackupDocument document = co_await runInPool(std::move(job));
  co_return document;
}

}  // namespace

namespace {
BackupService* installedBackupService = nullptr;  // owned by the composition root
}  // namespace

BackupService& BackupService::instance() {
  if (installedBackupService == nullptr) throw StateError("The backup service is not set up");
  return *installedBackupService;
}

void BackupService::setInstance(BackupService* service) { installedBackupService = service; }

// deps_ is declared before preferences_, so it is already set when preferences_ dereferences the
// preferences pointer, which must not be null. The database and geoData must be set too, as
// assets() dereferences them.
BackupService::BackupService(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), preferences_(*deps_.preferences) {
  if (!deps_.storage) deps_.storage = std::make_shared<PlatformBackupStorage>();
  if (!deps_.platform) deps_.platform = connectionPlatformFromName(kPlatformWord).value_or(ConnectionPlatform::linux);
  if (!deps_.now) deps_.now = [] { return QDateTime::currentDateTime(); };
}

// Callers keep the result in a local variable, because its coroutines use the object while they
// are suspended.
BackupAssets BackupService::assets() { return BackupAssets(*deps_.database, *deps_.geoData, *deps_.platform); }

// The member is replaced before the signal goes out, so a slot that calls state() sees the new
// value.
void BackupService::emitState(BackupState state) {
  state_ = std::move(state);
  emit stateChanged(state_);
}

void BackupService::setOperation(std::optional<BackupOperation> operation) {
  BackupState next = state_;
  next.operation = operation;
  emitState(std::move(next));
}

QCoro::Task<void> BackupService::run(BackupOperation operation, std::function<QCoro::Task<void>()> action,
                                     bool clearError) {
  // Nothing is awaited between this test and setting running_, so two callers on the same thread
  // cannot both pass.
  if (paused_ || running_) throw StateError(kBackupBusy);
  std::shared_ptr<Completion> done = Completion::create();
  running_ = done;
  BackupState started = state_;
  started.operation = operation;
  if (clearError) started.error = nullptr;
  emitState(std::move(started));
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Starts from state_ as it is now, since the action may have published changes of its own.
    BackupState failed = state_;
    failed.error = failure;
    emitState(std::move(failed));
  }
  // The marker is cleared before the last state change and before the waiters wake, so either can
  // start the next operation at once. The local pointer keeps the completion alive for set().
  running_.reset();
  setOperation(std::nullopt);
  done->set();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> BackupService::reload(bool forAutomaticCheck) {
  // Detects a setAutomatic call that overlaps the reads below. If the counter was 4 here and is 5
  // afterwards, the value read may be stale, so the state's own is kept; switching_ covers a
  // change still in progress.
  const std::uint64_t changes = switchChanges_;
  const BackupSettings settings = co_await preferences_.read();
  const bool automatic = co_await preferences_.automatic();
  BackupInterval interval = state_.interval;
  // An automatic check that is going to stop anyway, being switched off or without a target, skips
  // this read and keeps the known interval.
  if (!forAutomaticCheck || (automatic && settings.target)) interval = co_await preferences_.interval();
  BackupState next = state_;
  next.settings = settings;
  next.automatic = switching_ || changes != switchChanges_ ? state_.automatic : automatic;
  next.interval = interval;
  emitState(std::move(next));
}

BackupTarget BackupService::target() const {
  if (!state_.settings.target) throw StateError(kChooseBackupLocation);
  return *state_.settings.target;
}

QCoro::Task<void> BackupService::saveSettings(BackupSettings settings, bool clearError) {
  // Stored first, so a failed save leaves the published state as it was.
  co_await preferences_.save(settings);
  BackupState next = state_;
  next.settings = std::move(settings);
  if (clearError) next.error = nullptr;
  emitState(std::move(next));
}

QCoro::Task<bool> BackupService::write(bool automatic) {
  const BackupTarget bound = target();
  if (paused_ || (automatic && !state_.automatic)) co_return false;
  const BackupSettings old = state_.settings;
  const QDateTime attempt = deps_.now();
  // The attempt is stored before any work, so a backup that fails later still counts for the
  // one-hour wait in checkAutomatic.
  co_await saveSettings(BackupSettings{bound, old.boundAt, old.lastSuccess, attempt});
  BackupAssets captureFrom = assets();
  const BackupDocument document = co_await captureFrom.capture();
  const QByteArray bytes = co_await encodeOnWorker(document);
  // Capture and encoding take time, in which the data clearing may have begun or the user may have
  // switched automatic backups off. Nothing has been written to the location yet.
  if (paused_ || (automatic && !state_.automatic)) co_return false;
  co_await deps_.storage->write(bound, bytes);
  // The success time is taken after the write and the attempt time before it. Only now is an
  // earlier error cleared.
  co_await saveSettings(BackupSettings{bound, old.boundAt, deps_.now(), attempt}, true);
  co_return true;
}

QCoro::Task<void> BackupService::checkAutomatic() {
  // A check that comes at a bad moment just ends, where run would throw the busy error.
  if (paused_ || running_ || switching_) co_return;
  auto action = [this]() -> QCoro::Task<void> {
    co_await reload(true);
    const BackupSettings& s = state_.settings;
    if (!state_.automatic || !s.target) co_return;
    const QDateTime now = deps_.now();
    // The interval counts from the last success, or from the binding time if nothing was ever
    // tried. After a failed first attempt there is no reference, and only the one-hour limit below
    // applies.
    std::optional<QDateTime> reference = s.lastSuccess;
    if (!reference && !s.lastAttempt) reference = s.boundAt;
    // The enumerator's number is taken as hours: a value of 24 gives 86,400,000 ms.
    const std::int64_t intervalMs = static_cast<std::int64_t>(state_.interval) * kHourMs;
    if (reference && reference->msecsTo(now) < intervalMs) co_return;
    // Spaces out retries after a failure: after an attempt at 10:00 a check at 10:59 stops here,
    // and one at 11:00 goes on.
    if (s.lastAttempt && s.lastAttempt->msecsTo(now) < kHourMs) co_return;
    co_await write(true);
  };
  try {
    co_await run(BackupOperation::writing, std::move(action), false);
  } catch (...) {
    // Automatic checks keep their failure in the state, and a line in the log.
    logHandledFailure("Automatic backup");
  }
}

QCoro::Task<void> BackupService::setAutomatic(bool value) {
  // running_ is not tested, so the switch can be turned off during an automatic backup, which then
  // stops at its next test in write.
  if (paused_ || switching_) throw StateError(kBackupSettingBusy);
  std::shared_ptr<Completion> done = Completion::create();
  switching_ = done;
  // Counted here and again once the save has ended, so a reload that overlaps either end notices
  // it.
  ++switchChanges_;
  const bool old = state_.automatic;
  BackupState changing = state_;
  // The new value is shown before it is stored, and the old one is put back if the save fails.
  changing.automatic = value;
  changing.changingAutomatic = true;
  emitState(std::move(changing));
  std::exception_ptr failure;
  try {
    co_await preferences_.saveAutomatic(value);
  } catch (...) {
    failure = std::current_exception();
    BackupState restored = state_;
    restored.automatic = old;
    restored.error = failure;
    emitState(std::move(restored));
  }
  ++switchChanges_;
  BackupState settled = state_;
  settled.changingAutomatic = false;
  emitState(std::move(settled));
  switching_.reset();
  done->set();
  if (failure) std::rethrow_exception(failure);
  // Not awaited: the check starts at once and runs on by itself, keeping its failure in the state,
  // so the caller does not wait for a backup.
  if (value) checkAutomatic();
}

QCoro::Task<void> BackupService::setInterval(BackupInterval interval) {
  auto action = [this, interval]() -> QCoro::Task<void> {
    co_await preferences_.saveInterval(interval);
    BackupState next = state_;
    next.interval = interval;
    emitState(std::move(next));
  };
  co_await run(BackupOperation::saving, std::move(action), false);
}

QCoro::Task<bool> BackupService::select(bool create, bool local, OnExisting onExisting) {
  auto result = std::make_shared<bool>(false);
  auto action = [this, create, local, onExisting, result]() -> QCoro::Task<void> {
    co_await reload();
    // The binding to return to when a restore from the new location fails.
    const BackupSettings remembered = state_.settings;
    const std::optional<BackupTarget> chosen = co_await deps_.storage->select(create, local);
    if (!chosen || paused_) co_return;
    std::optional<BackupExistingAction> action;
    // Shared with the prepare callback, so the backup is read at most once and the one shown to
    // the user is the one restored.
    auto cached = std::make_shared<std::optional<BackupPreview>>();
    if (co_await deps_.storage->hasContents(*chosen)) {
      const BackupTarget target = *chosen;
      PrepareRestore prepare = [this, target, cached]() -> QCoro::Task<BackupPreview> {
        if (!*cached) *cached = co_await readPreview(target);
        BackupPreview copy = **cached;
        co_return copy;
      };
      action = co_await onExisting(*chosen, prepare);
      if (!action) co_return;
      if (paused_) co_return;
      if (*action == BackupExistingAction::restore) {
        // The user can choose to restore without a preview having been made. Reading it before the
        // settings are saved means an unreadable backup leaves the old binding in place.
        if (!*cached) *cached = co_await readPreview(*chosen);
        if (paused_) co_return;
      }
    }
    const bool restoring = action == std::optional<BackupExistingAction>(BackupExistingAction::restore);
    // A restore sets the binding time, so the first automatic backup waits a full interval.
    // Otherwise the write below records its own times.
    co_await saveSettings(
        BackupSettings{*chosen, restoring ? std::optional<QDateTime>(deps_.now()) : std::nullopt, {}, {}});
    if (restoring) {
      setOperation(BackupOperation::restoring);
      std::exception_ptr failure;
      try {
        co_await restoreNow(**cached);
      } catch (...) {
        failure = std::current_exception();
      }
      // co_await is not allowed inside a catch handler, so the old binding is put back here.
      if (failure) {
        co_await saveSettings(remembered);
        std::rethrow_exception(failure);
      }
    } else {
      setOperation(BackupOperation::writing);
      co_await write(false);
    }
    *result = true;
  };
  co_await run(BackupOperation::selecting, std::move(action));
  co_return *result;
}

QCoro::Task<void> BackupService::unbind() {
  auto action = [this]() -> QCoro::Task<void> {
    co_await reload();
    // Forgets the location and its times; the backup stored there is not touched.
    co_await saveSettings(BackupSettings{}, true);
  };
  co_await run(BackupOperation::selecting, std::move(action));
}

QCoro::Task<bool> BackupService::backupNow() {
  auto result = std::make_shared<bool>(false);
  auto action = [this, result]() -> QCoro::Task<void> {
    co_await reload();
    *result = co_await write(false);
  };
  co_await run(BackupOperation::writing, std::move(action));
  co_return *result;
}

// Reading, decoding, the policy check and the routing-data plan all have to succeed before a
// preview exists, so restoreNow only receives a document that passed them.
QCoro::Task<BackupPreview> BackupService::readPreview(BackupTarget target) {
  const QByteArray bytes = co_await deps_.storage->read(target);
  BackupDocument document = co_await decodeOnWorker(bytes);
  BackupAssets checker = assets();
  co_await checker.validatePlatformSettings(document);
  GeoDataRestorePlan plan = co_await deps_.geoData->previewRestore(backupSources(document));
  co_return BackupPreview{std::move(document), std::move(plan)};
}

QCoro::Task<BackupPreview> BackupService::preview() {
  auto result = std::make_shared<std::optional<BackupPreview>>();
  auto action = [this, result]() -> QCoro::Task<void> {
    co_await reload();
    *result = co_await readPreview(target());
  };
  co_await run(BackupOperation::reading, std::move(action));
  // run rethrows a failure, so the result is always filled when this line is reached.
  BackupPreview preview = std::move(**result);
  co_return preview;
}

// Has to be called inside an operation that run has started. select calls it directly, because
// restore would find running_ set and throw.
QCoro::Task<std::int64_t> BackupService::restoreNow(BackupPreview preview) {
  if (!deps_.runForRestore) throw StateError(kRestoreUnprotected);
  RestoreStep step = [this, preview](const FilesTurn& turn) -> QCoro::Task<void> {
    BackupAssets into = assets();
    co_await into.restore(preview.document, preview.plan, turn);
  };
  co_await deps_.runForRestore(std::move(step));
  if (deps_.afterRestore) deps_.afterRestore();
  std::int64_t pending = 0;
  // Counts the sources not yet installed: three rows with one installed give 2.
  for (const GeoDataData& row : co_await GeoDataDao(*deps_.database).allRows()) pending += row.installed ? 0 : 1;
  co_return pending;
}

QCoro::Task<std::int64_t> BackupService::restore(BackupPreview preview) {
  auto result = std::make_shared<std::int64_t>(0);
  auto action = [this, preview, result]() -> QCoro::Task<void> { *result = co_await restoreNow(preview); };
  co_await run(BackupOperation::restoring, std::move(action));
  co_return *result;
}

QCoro::Task<void> BackupService::load() {
  if (running_ && state_.operation == std::optional<BackupOperation>(BackupOperation::loading)) {
    // Joins a load already in progress instead of starting another. The copy is needed because run
    // resets the member before it wakes the waiters.
    std::shared_ptr<Completion> done = running_;
    co_await done->wait();
    co_return;
  }
  if (running_ || paused_) co_return;
  auto action = [this]() -> QCoro::Task<void> { co_await reload(); };
  try {
    co_await run(BackupOperation::loading, std::move(action), false);
  } catch (...) {
    // The failure stays in the state, and a line in the log.
    logHandledFailure("Backup settings load");
  }
}

QCoro::Task<void> BackupService::pauseForDataClear() {
  // Set before the waits, so no new operation can slip in while the current ones finish.
  paused_ = true;
  if (std::shared_ptr<Completion> done = running_) co_await done->wait();
  if (std::shared_ptr<Completion> done = switching_) co_await done->wait();
}

void BackupService::resumeAfterDataClear() {
  paused_ = false;
  // Started without waiting; it reads the settings again, as the clearing may have changed them.
  load();
}

}  // namespace tovik
