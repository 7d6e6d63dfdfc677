/*
 * Takes the theme in force from the bus as the first choice, keeps later picks in the page's state
 * only, and on save hands the pick to the bus, closing the page on success and keeping it open on
 * failure.
 */
#include "pages/settings/theme/theme_page_controller.h"

#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

ThemeController::ThemeController(AppEventBus& bus, PageUi& ui) : PageCubit(ThemePageState{}, ui), bus_(bus) {
  const ThemeCode current = bus_.state().themeCode;
  update([current](ThemePageState& s) { s.themeCode = current; });
}

void ThemeController::updateThemeCode(std::optional<ThemeCode> code) {
  if (!code) return;
  update([&](ThemePageState& s) { s.themeCode = *code; });
}

QCoro::Task<void> ThemeController::save() {
  const ThemeCode chosen = state().themeCode;
  try {
    co_await guard(bus_.updateThemeCode(chosen));
  } catch (...) {
    // Without an active page there is nowhere to show a toast, so the failure goes on to the
    // task's awaiter.
    if (!isPageActive()) throw;
    pageUi()->toast(
        appFailureMessage(pageUi()->texts(), std::current_exception(), pageUi()->texts().buttonSaveFailed()));
    co_return;
  }
  pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
  if (pageUi()->isCurrent()) pageUi()->pop();
}

}  // namespace tovik
