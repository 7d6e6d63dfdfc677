/*
 * Reads and changes the settings through the services and publishes the results as page state. Two
 * independent reads start with the controller, and each action follows one pattern: set a flag or
 * clear the old failure, wait for the service, then publish the outcome. A failure is rethrown
 * when the page is no longer active; otherwise it ends up in the state or the log. The theme is
 * handed to the bus and not copied into the state.
 */
#include "pages/settings/settings_controller.h"

#include "core/async/launch.h"
#include "core/preferences/preferences_key.h"
#include "pages/routes/app_route_list.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/settings/cleanup/app_data_cleanup_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// The page compares cleanupScope with the same text to choose the row that shows progress, so a
// change here has to be made there too.
const QString kResourcesScope = QStringLiteral("resources");
const QString kAllScope = QStringLiteral("all");

}  // namespace

SettingsController::SettingsController(Services services, PageUi& ui)
    : PageCubit(SettingsPageState{}, ui), services_(std::move(services)) {
  launch(this, QStringLiteral("Read versions"), [this] { return readVersions(); });
  launch(this, QStringLiteral("Read settings preferences"), [this] { return readPreferences(); });
}

QCoro::Task<void> SettingsController::readVersions() {
  QString app = kUnknownVersion;
  // Has its own try block, so that a failure here still lets the core version be read. A text of
  // nothing but spaces trims to empty and leaves the unknown version in place.
  try {
    if (services_.appVersion) {
      const QString version = services_.appVersion().trimmed();
      if (!version.isEmpty()) app = version;
    }
  } catch (...) {
    logUnexpectedFailure(QStringLiteral("Read application version"));
  }
  QString xray = kUnknownVersion;
  if (services_.xrayVersion) {
    try {
      const QString version = (co_await guard(services_.xrayVersion())).trimmed();
      if (!version.isEmpty()) xray = version;
    } catch (...) {
      if (!isPageActive()) throw;
      logUnexpectedFailure(QStringLiteral("Read core version"));
    }
  }
  // Both versions are published together, so the application's version also waits for the core's
  // answer.
  update([&](SettingsPageState& s) {
    s.appVersion = app;
    s.xrayVersion = xray;
  });
}

QCoro::Task<void> SettingsController::readPreferences() {
  try {
    const bool connectOnLaunch = co_await guard(services_.preferences.readConnectOnAppLaunch());
    const bool allowLinkControl = co_await guard(services_.preferences.readAllowLinkControl());
    // Published after both reads have succeeded: if the second one fails, the first value is
    // dropped too and the state keeps its earlier values.
    update([&](SettingsPageState& s) {
      s.connectOnLaunch = connectOnLaunch;
      s.allowLinkControl = allowLinkControl;
      s.loading = false;
    });
  } catch (...) {
    if (!isPageActive()) throw;
    const std::exception_ptr error = std::current_exception();
    update([&](SettingsPageState& s) {
      s.loading = false;
      s.failure = error;
    });
  }
}

QCoro::Task<void> SettingsController::setConnectOnLaunch(bool value) {
  // While loading, a read still under way could overwrite the new value with the old one; while
  // saving, two writes could overlap.
  if (state().saving || state().loading) co_return;
  update([](SettingsPageState& s) {
    s.saving = true;
    s.failure = nullptr;
  });
  try {
    co_await guard(services_.preferences.saveConnectOnAppLaunch(value));
    // The state changes after the write has succeeded, so after a failure it still holds the
    // previous value.
    update([&](SettingsPageState& s) { s.connectOnLaunch = value; });
  } catch (...) {
    if (!isPageActive()) throw;
    showUnavailable(std::current_exception());
  }
  update([](SettingsPageState& s) { s.saving = false; });
}

QCoro::Task<void> SettingsController::setTheme(ThemeCode code) {
  update([](SettingsPageState& s) { s.failure = nullptr; });
  try {
    co_await guard(services_.bus.updateThemeCode(code));
  } catch (...) {
    if (!isPageActive()) throw;
    showUnavailable(std::current_exception());
  }
}

// Preferences are read again for two destinations. Others, such as language and backup, need no
// read here, since the page listens to the bus and to the backup service.
QCoro::Task<void> SettingsController::openSetting(AppPageDestination destination) {
  const PageRoute<std::monostate> route = pageRoute<std::monostate>(destination);
  co_await guard(pageUi()->push(route, std::monostate{}));
  // A change made on the start-up page shows here.
  if (destination == AppPageDestination::desktopSettings || destination == AppPageDestination::appIcon) {
    co_await readPreferences();
  }
}

QCoro::Task<void> SettingsController::clearData(bool resourcesOnly) {
  // The flag is set before the question is asked, so a second press is dropped while the dialog is
  // open as well as during the clearing.
  if (state().clearingData) co_return;
  update([&](SettingsPageState& s) {
    s.clearingData = true;
    s.cleanupScope = resourcesOnly ? kResourcesScope : kAllScope;
    s.failure = nullptr;
  });
  const AppLocalizations& t = pageUi()->texts();
  AppConfirmationDialog dialog;
  dialog.title = resourcesOnly ? t.clearConnectionResources() : t.prototypeClearAllDataQuestion();
  dialog.message = resourcesOnly ? t.clearConnectionResourcesWarning() : t.prototypeClearAllDataWarning();
  dialog.cancelLabel = t.prototypeCancel();
  dialog.confirmLabel = t.prototypeConfirmClearData();
  dialog.destructive = true;
  dialog.barrierDismissible = false;
  try {
    const bool confirmed = co_await guard(pageUi()->confirm(dialog));
    if (confirmed) {
      bool cleared = false;
      if (resourcesOnly) {
        cleared = co_await guard(services_.cleanup.clearConnectionResources());
      } else {
        cleared = co_await guard(services_.cleanup.clearFromSettings());
      }
      if (!cleared) {
        // Another clearing or a restore runs.
        showUnavailable(nullptr);
      } else {
        pageUi()->toast(pageUi()->texts().prototypeDone());
        // Clearing the resources leaves the preferences alone, so the steps below belong to the
        // full clearing.
        if (!resourcesOnly) {
          // The cleared preferences now read as off; no automatic connect in this run.
          services_.startup.suppressConnectOnAppLaunch();
          update([](SettingsPageState& s) {
            s.connectOnLaunch = false;
            s.allowLinkControl = false;
          });
        }
      }
    }
  } catch (...) {
    if (!isPageActive()) throw;
    showUnavailable(std::current_exception());
  }
  // Reached after success, refusal, cancel and a failure on an active page, so the rows become
  // usable again in each case.
  update([](SettingsPageState& s) {
    s.clearingData = false;
    s.cleanupScope.clear();
  });
}

// With an error, the message appears as a toast and also stays in the state until the next action
// resets it. With null, as when a clearing is refused, there is just the toast and the state's
// failure is left as it is.
void SettingsController::showUnavailable(std::exception_ptr error) {
  if (!isPageActive()) return;
  if (error) update([&](SettingsPageState& s) { s.failure = error; });
  pageUi()->toast(appFailureMessage(pageUi()->texts(), error));
}

}  // namespace tovik
