/*
 * Drives the backup page: it mirrors the service's state into the page state and runs the user's
 * actions on the service. Most actions go through runAction, which admits one at a time, marks it
 * in the state and turns a failure into a toast. Changing the automatic setting stands apart, with
 * its own busy flag. Restoring asks for confirmation with a preview first, both from the page's
 * own action and when select finds an existing backup.
 */
#include "pages/settings/backup/backup_controller.h"

#include "core/async/cancellation_signal.h"
#include "core/async/launch.h"
#include "pages/settings/settings_rules.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

// Compares the backup state field by field, so a field added to it must be added here too, or a
// change in it alone would leave two states equal.
bool BackupPageState::operator==(const BackupPageState& other) const {
  const BackupState& a = backup;
  const BackupState& b = other.backup;
  return loading == other.loading && action == other.action && a.settings == b.settings && a.automatic == b.automatic &&
         a.changingAutomatic == b.changingAutomatic && a.interval == b.interval && a.operation == b.operation &&
         a.error == b.error;
}

BackupController::BackupController(BackupService& backup, AskExisting askExisting, PageUi& ui)
    : PageCubit(BackupPageState{backup.state(), true, std::nullopt}, ui),
      service_(backup),
      askExisting_(std::move(askExisting)) {
  // Service changes made outside this page's actions reach the page through this connection, which
  // disposePageResources cuts.
  following_ = connect(&service_, &BackupService::stateChanged, this,
                       [this](const BackupState& next) { update([&next](BackupPageState& s) { s.backup = next; }); });
  launch(this, QStringLiteral("Load backup settings"), [this] { return load(); });
}

QCoro::Task<void> BackupController::disposePageResources() {
  disconnect(following_);
  co_return;
}

QCoro::Task<void> BackupController::load() {
  co_await guard(service_.load());
  // Reads the state again after loading rather than relying on a signal having been sent.
  update([this](BackupPageState& s) {
    s.backup = service_.state();
    s.loading = false;
  });
}

// The work is taken by value on purpose: a lambda coroutine reaches its captures through the
// closure, which must outlive each suspension, and here it lives in this coroutine's frame.
QCoro::Task<void> BackupController::runAction(BackupPageAction action, std::function<QCoro::Task<void>()> work) {
  // A second action is dropped silently, not queued.
  if (state().busy()) co_return;
  update([&](BackupPageState& s) {
    s.backup = service_.state();
    s.loading = false;
    s.action = action;
  });
  try {
    co_await work();
  } catch (...) {
    // With the page gone there is nowhere to show a toast, so the error goes on to the caller and
    // the state update below is skipped.
    if (!isPageActive()) throw;
    toastFailure(std::current_exception());
  }
  // Runs after success and after a toasted failure alike, so the page does not stay marked as
  // busy.
  update([this](BackupPageState& s) {
    s.backup = service_.state();
    s.action.reset();
  });
}

void BackupController::toastFailure(const std::exception_ptr& error) {
  const AppLocalizations& t = pageUi()->texts();
  pageUi()->toast(appFailureMessage(t, error, t.backupFailed()));
}

QCoro::Task<void> BackupController::select(bool create, bool local) {
  co_await runAction(
      create ? BackupPageAction::creating : BackupPageAction::selecting, [this, create, local]() -> QCoro::Task<void> {
        // The service calls back through this while select is still running, so the questions are
        // asked with the page already marked busy.
        BackupService::OnExisting ask = [this](BackupTarget target, BackupService::PrepareRestore prepare) {
          return onExisting(std::move(target), std::move(prepare));
        };
        co_await guard(service_.select(create, local, std::move(ask)));
      });
}

QCoro::Task<std::optional<BackupExistingAction>> BackupController::onExisting(BackupTarget target,
                                                                              BackupService::PrepareRestore prepare) {
  // No answer means the choice was cancelled; it is also what the service gets when there is
  // nobody to ask.
  if (!isPageActive() || !askExisting_) co_return std::nullopt;
  try {
    const std::optional<BackupExistingAction> choice = co_await guard(askExisting_(std::move(target)));
    if (!choice) co_return std::nullopt;
    // Only a restore needs the preview prepared and a second confirmation; other choices are
    // returned at once. Declining the confirmation cancels the whole choice.
    if (*choice == BackupExistingAction::restore) {
      const BackupPreview preview = co_await guard(prepare());
      const bool confirmed = co_await guard(confirmRestore(preview));
      if (!confirmed) co_return std::nullopt;
    }
    const std::optional<BackupExistingAction> answer = choice;
    co_return answer;
  } catch (const CancelledError&) {
    // The page went while asking: the service treats it as a cancelled choice.
    co_return std::nullopt;
  }
}

QCoro::Task<void> BackupController::setAutomatic(bool value) {
  // The flag comes from the service's state, so this switch is not held up by a running page
  // action, nor does it mark one.
  if (state().backup.changingAutomatic) co_return;
  try {
    co_await guard(service_.setAutomatic(value));
  } catch (...) {
    if (!isPageActive()) throw;
    toastFailure(std::current_exception());
  }
}

QCoro::Task<void> BackupController::setInterval(std::optional<BackupInterval> interval) {
  if (!interval || *interval == state().backup.interval) co_return;
  const BackupInterval chosen = *interval;
  // runAction swallows a failure after its toast, so returning from it does not prove success. The
  // flag is set only past the service call, and it outlives the lambda because this coroutine
  // waits for it.
  bool saved = false;
  co_await runAction(BackupPageAction::savingInterval, [this, chosen, &saved]() -> QCoro::Task<void> {
    co_await guard(service_.setInterval(chosen));
    saved = true;
  });
  if (saved && isPageActive()) pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
}

QCoro::Task<void> BackupController::unbind() {
  co_await runAction(BackupPageAction::unbinding, [this]() -> QCoro::Task<void> {
    const AppLocalizations& t = pageUi()->texts();
    AppConfirmationDialog dialog;
    dialog.title = t.backupUnbind();
    dialog.message = t.backupUnbindWarning();
    dialog.cancelLabel = t.prototypeCancel();
    dialog.confirmLabel = t.backupUnbind();
    // The question is asked inside the action, so other actions stay blocked while the dialog is
    // open; declining ends it without a toast.
    const bool confirmed = co_await guard(pageUi()->confirm(dialog));
    if (confirmed) co_await guard(service_.unbind());
  });
}

QCoro::Task<void> BackupController::backup() {
  co_await runAction(BackupPageAction::writing, [this]() -> QCoro::Task<void> {
    if (!state().bound()) co_return;
    const bool written = co_await guard(service_.backupNow());
    // A false result ends quietly, since only a thrown error produces the failure toast.
    if (written) pageUi()->toast(pageUi()->texts().backupWritten());
  });
}

QCoro::Task<void> BackupController::restore() {
  co_await runAction(BackupPageAction::restoring, [this]() -> QCoro::Task<void> {
    const BackupPreview preview = co_await guard(service_.preview());
    const bool confirmed = co_await guard(confirmRestore(preview));
    if (!confirmed) co_return;
    // The preview that was confirmed is the one handed over, so the user's consent covers the same
    // data.
    const std::int64_t pending = co_await guard(service_.restore(preview));
    pageUi()->toast(pageUi()->texts().backupRestored(pending));
  });
}

// Lists the creation time and counts first, then the paragraphs that apply only to this backup,
// and closes with the general warning.
QStringList BackupController::restoreParagraphs(const AppLocalizations& t, const BackupPreview& preview) {
  const BackupDocument& d = preview.document;
  QStringList paragraphs;
  paragraphs << t.backupCreatedAt(backupTimeText(preview.createdAt()));
  paragraphs << t.backupSummary(preview.nodes(), preview.raw(), static_cast<qint64>(d.subscriptions.size()),
                                static_cast<qint64>(d.routingProfiles.size()));
  if (preview.groups() > 0) paragraphs << t.manualGroupCount(preview.groups());
  if (preview.pending() > 0) paragraphs << t.backupPendingCount(preview.pending());
  const std::vector<std::string> conflicts = preview.conflicts();
  if (!conflicts.empty()) {
    QStringList names;
    for (const std::string& name : conflicts) names << QString::fromStdString(name);
    paragraphs << t.backupConflicts(names.join(QStringLiteral(", ")));
  }
  // Group and pending counts do not matter here: a backup with groups but no nodes, raw entries,
  // subscriptions or routing profiles still gets the empty warning.
  if (preview.nodes() == 0 && preview.raw() == 0 && d.subscriptions.empty() && d.routingProfiles.empty())
    paragraphs << t.backupEmptyWarning();
  paragraphs << t.backupRestoreWarning();
  return paragraphs;
}

// Shared by restore and onExisting, so both paths show the same details before anything is
// replaced.
QCoro::Task<bool> BackupController::confirmRestore(const BackupPreview& preview) {
  const AppLocalizations& t = pageUi()->texts();
  AppConfirmationDialog dialog;
  dialog.title = t.backupRestoreTitle();
  dialog.message = restoreParagraphs(t, preview).join(QStringLiteral("\n\n"));
  dialog.cancelLabel = t.prototypeCancel();
  dialog.confirmLabel = t.backupRestore();
  dialog.destructive = true;
  const bool confirmed = co_await guard(pageUi()->confirm(dialog));
  co_return confirmed;
}

}  // namespace tovik
