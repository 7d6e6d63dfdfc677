/*
 * Loads the speed test settings, holds edits in the page state, and stores them when saved. The
 * constructor starts load(); the update methods change just the state, while the custom address
 * text is kept apart in urlText_ until save() trims and checks it. Serial counters in the state
 * tell the page when to rewrite or reveal the address field.
 */
#include "pages/advanced/xray/ping/ping_controller.h"

#include "core/async/launch.h"
#include "core/errors/failure_details.h"
#include "core/preferences/preferences_key.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

PingController::PingController(PreferencesKey& preferences, AppEventBus& bus, PageUi& ui)
    : PageCubit(PingPageState{}, ui), preferences_(preferences), bus_(bus) {
  launch(this, QStringLiteral("Load speed test settings"), load());
}

QCoro::Task<void> PingController::load() {
  update([](PingPageState& s) {
    s.loading = true;
    s.error.reset();
    s.invalidUrl = false;
  });
  try {
    auto settings = std::make_shared<PingState>();
    co_await guard(settings->readFromPreferences(preferences_));
    const std::optional<QString> display = co_await guard(preferences_.readLatencyDisplay());
    // Set before the state update: when the page writes the loaded text into its field,
    // urlChanged() finds it equal and does nothing.
    urlText_ = settings->customUrl;
    update([&](PingPageState& s) {
      s.pingState = *settings;
      s.latencyDisplay = latencyDisplayFromString(display);
      s.loading = false;
      s.loaded = true;
      s.saving = false;
      s.invalidUrl = false;
      s.error.reset();
      s.urlField = settings->customUrl;
      // A count, so that a reload of the same text still replaces what the user typed.
      ++s.urlFieldSerial;
    });
  } catch (const CancelledError&) {
    // A cancelled load is not a failure, so no error is put in the state.
    co_return;
  } catch (...) {
    const QString details = QString::fromStdString(failureDetails(std::current_exception()));
    update([&details](PingPageState& s) {
      s.loading = false;
      s.error = details;
    });
  }
}

void PingController::updateUrl(const QString& identifier) {
  const std::optional<PingUrl> url = pingUrlFromString(identifier);
  if (!url) return;
  update([url](PingPageState& s) {
    s.pingState.url = *url;
    s.invalidUrl = false;
  });
}

void PingController::updateTimeout(double seconds) {
  update([seconds](PingPageState& s) { s.pingState.timeout = seconds; });
}

void PingController::updateLatencyDisplay(LatencyDisplay display) {
  update([display](PingPageState& s) { s.latencyDisplay = display; });
}

void PingController::urlChanged(const QString& text) {
  if (text == urlText_) return;
  urlText_ = text;
  if (state().invalidUrl) update([](PingPageState& s) { s.invalidUrl = false; });
}

QCoro::Task<void> PingController::save() {
  if (!state().loaded || state().saving) co_return;
  const QString custom = urlText_.trimmed();
  // The check applies to the custom choice alone; with a preset chosen, the text is stored as
  // typed, apart from the trimming.
  if (state().pingState.url == PingUrl::custom && !isValidCustomUrl(custom)) {
    update([](PingPageState& s) {
      s.invalidUrl = true;
      ++s.revealSerial;
    });
    co_return;
  }
  // Raised before the first wait, so a second save() meanwhile returns at the top.
  update([](PingPageState& s) {
    s.saving = true;
    s.error.reset();
    s.invalidUrl = false;
  });
  try {
    auto settings = std::make_shared<PingState>(state().pingState);
    settings->customUrl = custom;
    update([&custom](PingPageState& s) { s.pingState.customUrl = custom; });
    co_await guard(settings->saveToPreferences(preferences_));
    co_await guard(bus_.setLatencyDisplay(state().latencyDisplay));
    pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
    if (pageUi()->isCurrent()) pageUi()->pop();
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const QString details = QString::fromStdString(failureDetails(std::current_exception()));
    update([&details](PingPageState& s) { s.error = details; });
  }
  // Reached after success and after a failure, so the form becomes editable again.
  update([](PingPageState& s) { s.saving = false; });
}

}  // namespace tovik
