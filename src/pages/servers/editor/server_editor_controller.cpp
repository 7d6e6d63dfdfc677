/*
 * Runs the load, edit, save and close cycle of one server's JSON. Typing goes from the JSON field
 * through textChanged into the page state, and save takes its text from that state. Each coroutine
 * waits inside guard and lets a cancellation out before it touches the state again. generation_
 * counts text changes, so a load or save that ends late can tell whether the text moved on
 * meanwhile. The flags busy, loading, confirmingClose and closeAllowed keep saving, asking and
 * closing from overlapping.
 */
#include "pages/servers/editor/server_editor_controller.h"

#include <QVariant>

#include "core/async/launch.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

ServerEditorController::ServerEditorController(std::int64_t serverId, ServerAssetService::Dependencies services,
                                               PageUi& ui)
    : PageCubit(ServerEditorPageState{}, ui),
      serverId_(serverId),
      assets_(std::make_unique<ServerAssetService>(std::move(services))),
      jsonField_(std::make_unique<JsonEditingController>()) {
  connect(jsonField_.get(), &JsonEditingController::changed, this, &ServerEditorController::textChanged);
}

ServerEditorController::~ServerEditorController() = default;

QCoro::Task<void> ServerEditorController::disposePageResources() {
  // From here on a change in the field no longer reaches textChanged.
  jsonField_->disconnect(this);
  co_return;
}

void ServerEditorController::textChanged() {
  // A change signal that leaves the text equal to the state's is no edit: it must not raise the
  // generation or clear an error.
  if (!isPageActive() || jsonField_->text() == state().jsonText) return;
  ++generation_;
  update([this](ServerEditorPageState& s) {
    s.jsonText = jsonField_->text();
    s.error.reset();
    s.diagnostic.reset();
  });
}

QCoro::Task<void> ServerEditorController::load() {
  // Both the text and the generation are compared after the wait: text typed and then deleted
  // again looks unchanged but has raised the generation.
  const QString before = jsonField_->text();
  const int generation = generation_;
  std::exception_ptr failure;
  try {
    const ServerEditDraft draft = co_await guard(assets_->load(serverId_));
    update([&draft](ServerEditorPageState& s) { s.draft = draft; });
    // Text typed during the load stays.
    if (generation == generation_ && jsonField_->text() == before) jsonField_->setText(draft.text);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isCancellationFailure(failure)) std::rethrow_exception(failure);
  if (failure) {
    const QString message = appFailureMessage(pageUi()->texts(), failure);
    update([&message](ServerEditorPageState& s) { s.error = message; });
  }
  // Loading ends after a failure too; save still refuses then, because there is no draft.
  update([](ServerEditorPageState& s) { s.loading = false; });
}

QCoro::Task<void> ServerEditorController::save() {
  const ServerEditorPageState& now = state();
  if (!isPageActive() || now.busy || now.loading || now.confirmingClose || now.closeAllowed || !now.draft) co_return;
  const int generation = generation_;
  // A copy of the text as it is now: edits made while the save runs stay out of it.
  ServerEditDraft edited{now.draft->row, now.jsonText};
  update([](ServerEditorPageState& s) {
    s.busy = true;
    s.error.reset();
    s.diagnostic.reset();
  });
  // The question is asked from inside the asset service's save, when this controller may already
  // be gone; the guarded pointer then turns the answer into a no.
  const QPointer<ServerEditorController> self(this);
  auto askReconnect = [self]() -> QCoro::Task<bool> {
    if (!self || !self->isPageActive()) co_return false;
    const AppLocalizations& t = self->pageUi()->texts();
    AppConfirmationDialog dialog;
    dialog.title = t.prototypeApplyChange();
    dialog.message = t.prototypeReconnectNotice();
    dialog.cancelLabel = t.prototypeCancel();
    dialog.confirmLabel = t.prototypeApplyAndReconnect();
    bool confirmed = false;
    try {
      confirmed = co_await self->guard(self->pageUi()->confirm(dialog));
    } catch (...) {
      // The page went while the question was open: nothing is applied.
      logUnexpectedFailure(QStringLiteral("Reconnect question"));
      confirmed = false;
    }
    co_return confirmed;
  };
  std::exception_ptr failure;
  bool saved = false;
  try {
    saved = co_await guard(assets_->save(edited, askReconnect));
    if (saved) {
      update([&edited](ServerEditorPageState& s) { s.draft = edited; });
      // With generation 4 at the start, an untouched text still finds 4 and the page closes; one
      // edit makes it 5 and the page stays open.
      if (generation == generation_) {
        pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
        update([](ServerEditorPageState& s) { s.busy = false; });
        finishClose(serverId_);
        co_return;
      }
      // Edited during the save: the newer text stays unsaved.
      ServerEditDraft reloaded = co_await guard(assets_->load(serverId_));
      // The row comes fresh from the reload, while the text stays the one this save sent.
      reloaded.text = edited.text;
      update([&reloaded](ServerEditorPageState& s) { s.draft = reloaded; });
      pageUi()->toast(pageUi()->texts().jsonEditorEarlierDraftSaved());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isCancellationFailure(failure)) std::rethrow_exception(failure);
  // The failure concerns the text that was sent, so it is not shown over a text edited since.
  if (failure && generation == generation_) {
    const std::optional<JsonDiagnostic> diagnostic = JsonDiagnostic::fromError(failure);
    const QString message = appFailureMessage(pageUi()->texts(), failure, pageUi()->texts().buttonSaveFailed());
    update([&diagnostic, &message](ServerEditorPageState& s) {
      s.diagnostic = diagnostic;
      s.error = message;
    });
  }
  // Also reached when the save returns false without a failure, such as a declined reconnect
  // might: the page stays open and can save again.
  update([](ServerEditorPageState& s) { s.busy = false; });
}

QCoro::Task<bool> ServerEditorController::confirmClose() {
  const ServerEditorPageState& now = state();
  if (now.closeAllowed) co_return true;
  if (!isPageActive() || now.busy || now.confirmingClose) co_return false;
  if (!now.dirty()) co_return true;
  // While the question is open this flag turns away both save and a second question.
  update([](ServerEditorPageState& s) { s.confirmingClose = true; });
  const AppLocalizations& t = pageUi()->texts();
  AppConfirmationDialog dialog;
  dialog.title = t.jsonEditorDiscardTitle();
  dialog.message = t.jsonEditorDiscardMessage();
  dialog.cancelLabel = t.jsonEditorKeepEditing();
  dialog.confirmLabel = t.jsonEditorDiscardChanges();
  dialog.destructive = true;
  bool confirmed = false;
  std::exception_ptr failure;
  try {
    confirmed = co_await guard(pageUi()->confirm(dialog));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isCancellationFailure(failure)) std::rethrow_exception(failure);
  // Cleared before the failure is thrown on, or the page could neither save nor ask again.
  update([](ServerEditorPageState& s) { s.confirmingClose = false; });
  if (failure) std::rethrow_exception(failure);
  // The state is checked again because the page may have changed while the question was open.
  co_return confirmed&& isPageActive() && !state().busy;
}

QCoro::Task<void> ServerEditorController::closePage() {
  if (!isPageActive() || !pageUi()->isCurrent()) co_return;
  const bool allowed = co_await confirmClose();
  if (allowed) finishClose(std::nullopt);
}

void ServerEditorController::finishClose(std::optional<std::int64_t> result) {
  if (!isPageActive() || state().closeAllowed) return;
  // Set before the pop, so that a confirmClose called during it answers yes at once and a second
  // finishClose does nothing.
  update([](ServerEditorPageState& s) { s.closeAllowed = true; });
  pageUi()->pop(result ? std::optional<QVariant>(QVariant::fromValue<qint64>(*result)) : std::nullopt);
}

}  // namespace tovik
