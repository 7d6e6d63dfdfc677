/*
 * Holds an editable copy of the automatic update settings between reading them from the
 * preferences and writing them back. Construction starts load(), which fills the copy and marks it
 * loaded; the update methods change only that copy, and save() writes the whole of it, then closes
 * the page if it is still current. Both load() and save() report failures through the same failed
 * and failure fields.
 */
#include "pages/advanced/xray/auto_update/auto_update_controller.h"

#include <memory>

#include "core/async/launch.h"

namespace tovik {

AutoUpdateController::AutoUpdateController(PreferencesKey& preferences, PageUi& ui)
    : PageCubit(AutoUpdatePageState{}, ui), preferences_(preferences) {
  launch(this, QStringLiteral("Load automatic update settings"), load());
}

QCoro::Task<void> AutoUpdateController::load() {
  update([](AutoUpdatePageState& s) {
    s.loading = true;
    s.failed = false;
    s.failure = nullptr;
  });
  try {
    auto settings = std::make_shared<AutoUpdateState>();
    co_await guard(settings->readFromPreferences(preferences_));
    update([&settings](AutoUpdatePageState& s) {
      s.autoUpdateState = *settings;
      s.loaded = true;
      s.loading = s.saving = s.failed = false;
      s.failure = nullptr;
    });
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    update([failure](AutoUpdatePageState& s) {
      // loaded is left alone: after a failed first load it stays false, and save() then returns
      // without writing.
      s.loading = false;
      s.failed = true;
      s.failure = failure;
    });
  }
}

void AutoUpdateController::updateSubscriptionEnabled(bool enabled) {
  update([enabled](AutoUpdatePageState& s) { s.autoUpdateState.subscriptionEnabled = enabled; });
}

void AutoUpdateController::updateSubscriptionInterval(std::optional<AutoUpdateInterval> interval) {
  if (!interval) return;
  update([interval](AutoUpdatePageState& s) { s.autoUpdateState.subscriptionInterval = *interval; });
}

void AutoUpdateController::updateGeoDataEnable(bool enabled) {
  update([enabled](AutoUpdatePageState& s) { s.autoUpdateState.geoDataEnabled = enabled; });
}

void AutoUpdateController::updateGeoDataInterval(std::optional<AutoUpdateInterval> interval) {
  if (!interval) return;
  update([interval](AutoUpdatePageState& s) { s.autoUpdateState.geoDataInterval = *interval; });
}

QCoro::Task<void> AutoUpdateController::save() {
  // Saving before a load has succeeded would write default settings over the stored ones; the
  // saving check keeps a second press from starting a parallel write.
  if (!state().loaded || state().saving) co_return;
  update([](AutoUpdatePageState& s) {
    s.saving = true;
    s.failed = false;
    s.failure = nullptr;
  });
  try {
    // Taken as a snapshot, so edits made while the write is pending do not alter what is stored.
    auto settings = std::make_shared<AutoUpdateState>(state().autoUpdateState);
    co_await guard(settings->saveToPreferences(preferences_));
    pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
    if (pageUi()->isCurrent()) pageUi()->pop();
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    update([failure](AutoUpdatePageState& s) {
      s.failed = true;
      s.failure = failure;
    });
  }
  // Reached after success and after a failure, but not after cancellation; a failed save can then
  // be tried again.
  update([](AutoUpdatePageState& s) { s.saving = false; });
}

}  // namespace tovik
