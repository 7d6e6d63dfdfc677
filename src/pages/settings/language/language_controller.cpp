/*
 * Keeps the picked language apart from the one in force until it is saved. The pick starts from
 * the bus state and changes in the page's state; save() then hands it to the bus. The saving flag
 * shuts out further picks and a second save while that runs.
 */
#include "pages/settings/language/language_controller.h"

#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

LanguageController::LanguageController(AppEventBus& bus, PageUi& ui) : PageCubit(LanguagePageState{}, ui), bus_(bus) {
  const LanguageCode current = bus_.state().languageCode;
  update([current](LanguagePageState& s) { s.languageCode = current; });
}

void LanguageController::updateLanguageCode(std::optional<LanguageCode> code) {
  if (!code || state().saving) return;
  update([&](LanguagePageState& s) { s.languageCode = *code; });
}

QCoro::Task<void> LanguageController::save() {
  if (state().saving) co_return;
  update([](LanguagePageState& s) { s.saving = true; });
  const LanguageCode chosen = state().languageCode;
  try {
    co_await guard(bus_.updateLanguageCode(chosen));
    // The window has relabelled by now: the toast speaks the new language.
    pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
    update([](LanguagePageState& s) { s.saving = false; });
    // The user can leave while the language is being stored, so the pop is skipped when this page
    // is no longer the current one.
    if (pageUi()->isCurrent()) pageUi()->pop();
    co_return;
  } catch (...) {
    if (!isPageActive()) throw;
    pageUi()->toast(
        appFailureMessage(pageUi()->texts(), std::current_exception(), pageUi()->texts().buttonSaveFailed()));
  }
  update([](LanguagePageState& s) { s.saving = false; });
}

}  // namespace tovik
