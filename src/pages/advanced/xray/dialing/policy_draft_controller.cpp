/*
 * Holds a policy draft and runs its load, edits and save, publishing each step through the page
 * state. The constructor only builds the editor service and follows the connection phase; load()
 * has to be called by the owner, and until it ends the state stays busy. Edits and saves are
 * refused without a draft or while busy, and a save also while the runtime is busy.
 */
#include "pages/advanced/xray/dialing/policy_draft_controller.h"

#include "core/async/launch.h"
#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

bool PolicyDraftPageState::runtimeBusy() const { return isRuntimeBusy(phase); }

PolicyDraftController::PolicyDraftController(Services services, PageUi& ui)
    : PageCubit(PolicyDraftPageState{}, ui), services_(std::move(services)) {
  PolicyEditorOptions options;
  options.validateInterface = false;
  options.reservedPort = services_.reservedPort;
  editor_ = std::make_unique<PolicyEditorService>(*services_.database, *services_.coordinator, options);
  // The signal reports later changes only, so the current phase is read once by hand.
  const ConnectionPhase phase = services_.coordinator->view().phase;
  PageCubit::update([phase](PolicyDraftPageState& s) { s.phase = phase; });
  connect(services_.coordinator, &ConnectionCoordinator::viewChanged, this, [this](const ConnectionView& view) {
    PageCubit::update([&view](PolicyDraftPageState& s) { s.phase = view.phase; });
  });
}

QCoro::Task<void> PolicyDraftController::load() {
  PageCubit::update([](PolicyDraftPageState& s) {
    s.busy = true;
    s.error = nullptr;
  });
  try {
    PolicyEditorDraft draft = co_await guard(editor_->load());
    PageCubit::update([&draft](PolicyDraftPageState& s) {
      s.draft = std::move(draft);
      // State equality looks at whether a draft exists, not at its content, so the raised revision
      // is what makes a reloaded draft count as a change.
      ++s.revision;
    });
  } catch (const CancelledError&) {
    // A cancelled wait is not a failure: it ends without an error and without touching the state
    // again.
    co_return;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    PageCubit::update([error](PolicyDraftPageState& s) { s.error = error; });
  }
  PageCubit::update([](PolicyDraftPageState& s) { s.busy = false; });
}

void PolicyDraftController::update(const std::string& key, Json value, const std::string& section) {
  // An edit during a save would change the shown draft but not the copy being stored, so it is
  // dropped.
  if (!state().draft || state().busy) return;
  PageCubit::update([&](PolicyDraftPageState& s) {
    s.draft->policy[section][key] = std::move(value);
    s.error = nullptr;
    ++s.revision;
  });
}

QCoro::Task<bool> PolicyDraftController::save(bool pop) {
  if (state().busy || state().runtimeBusy() || !state().draft) co_return false;
  PageCubit::update([](PolicyDraftPageState& s) {
    s.busy = true;
    s.error = nullptr;
  });
  bool saved = false;
  try {
    const AppLocalizations& texts = pageUi()->texts();
    const AppConfirmationDialog question{.title = texts.prototypeSaveAndReconnect(),
                                         .message = texts.prototypeReconnectNotice(),
                                         .cancelLabel = texts.prototypeCancel(),
                                         .confirmLabel = texts.prototypeSaveAndReconnect()};
    // The service calls this back when it needs the user's consent. The question is captured by
    // value, and the bool argument is not used.
    PolicyEditorService::Confirm confirm = [this, question](bool) -> QCoro::Task<bool> {
      const bool agreed = co_await guard(pageUi()->confirm(question));
      co_return agreed;
    };
    // The service gets a copy, so the draft in the state remains for another try if saving fails.
    saved = co_await guard(editor_->save(confirm, state().draft->copy()));
  } catch (const CancelledError&) {
    co_return false;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    PageCubit::update([error](PolicyDraftPageState& s) { s.error = error; });
  }
  PageCubit::update([](PolicyDraftPageState& s) { s.busy = false; });
  // The page may no longer be on top after the waits above, so it is popped only while it is
  // current.
  if (saved && pop && pageUi()->isCurrent()) pageUi()->pop(QVariant(true));
  co_return saved;
}

}  // namespace tovik
