/*
 * Holds the state of the desktop startup settings and carries changes to the startup service and
 * the preferences. Each operation raises its own flag in the state, awaits the service, then
 * stores the result and lowers the flag. The flags also make a method return at once when a
 * conflicting operation is under way. Failures end in a log line and, for actions of the user, a
 * toast; once the page is no longer active they are rethrown and the state is left alone.
 */
#include "pages/settings/desktop_settings_controller.h"

#include <QGuiApplication>

#include "core/async/launch.h"
#include "core/preferences/preferences_key.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

QString stateName(LaunchAtLoginState state) {
  switch (state) {
    case LaunchAtLoginState::enabled: return QStringLiteral("enabled");
    case LaunchAtLoginState::disabled: return QStringLiteral("disabled");
    case LaunchAtLoginState::requiresApproval: return QStringLiteral("requiresApproval");
    case LaunchAtLoginState::unavailable: return QStringLiteral("unavailable");
    case LaunchAtLoginState::error: return QStringLiteral("error");
  }
  // Reached only for a value outside the enumerators; with no default label, compilers can warn
  // when a new enumerator is not handled above.
  return QStringLiteral("unknown");
}

// Rethrowing is the way to get at the message inside an exception_ptr. The pointer must not be
// null, which holds for callers that pass current_exception() from a catch block.
QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown failure");
  }
}

}  // namespace

// Only a plain on or off can be switched. With requiresApproval, unavailable or error the switch
// stays disabled, as it does during a read or a change.
bool launchAtLoginSwitchEnabled(const DesktopSettingsPageState& s) {
  if (s.loading || s.changingLaunchAtLogin) return false;
  const LaunchAtLoginState state = s.launchAtLogin.state;
  return state == LaunchAtLoginState::enabled || state == LaunchAtLoginState::disabled;
}

DesktopSettingsController::DesktopSettingsController(Services services, PageUi& ui)
    : PageCubit(DesktopSettingsPageState{}, ui), services_(services) {
  if (qGuiApp) {
    // The settings can be changed outside the application, so they are read again whenever it
    // becomes active.
    resumed_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) launch(this, QStringLiteral("Read desktop startup settings"), readSettings());
    });
  }
  launch(this, QStringLiteral("Read desktop startup settings"), [this] { return readSettings(); });
}

QCoro::Task<void> DesktopSettingsController::disposePageResources() {
  // Stops a later activation from starting a read on a page that is being disposed.
  disconnect(resumed_);
  co_return;
}

QCoro::Task<void> DesktopSettingsController::readSettings() {
  // A read during a change could bring back the old value and overwrite the new one, so it is
  // skipped.
  if (state().changingLaunchAtLogin || state().changingBehavior) co_return;
  update([](DesktopSettingsPageState& s) { s.loading = true; });
  try {
    const LaunchAtLoginStatus status = co_await guard(services_.startup.queryLaunchAtLogin());
    const bool hidden = co_await guard(services_.preferences.readDesktopStartHidden());
    // Both values are stored together after both reads succeed. If the second read fails, the
    // status from the first is dropped and the catch block reports an error state.
    update([&](DesktopSettingsPageState& s) {
      s.launchAtLogin = status;
      s.startHidden = hidden;
      s.hideDockIcon = false;
      s.loading = false;
    });
  } catch (...) {
    if (!isPageActive()) throw;
    const QString text = failureText(std::current_exception());
    qWarning().noquote() << "read desktop startup settings failed:" << text;
    update([&](DesktopSettingsPageState& s) {
      // This state keeps the switch disabled until a later read succeeds; startHidden keeps its
      // last value.
      s.launchAtLogin = LaunchAtLoginStatus{LaunchAtLoginState::error, text.toStdString()};
      s.loading = false;
    });
  }
}

QCoro::Task<void> DesktopSettingsController::updateLaunchAtLogin(bool enabled) {
  if (state().changingLaunchAtLogin) co_return;
  update([](DesktopSettingsPageState& s) { s.changingLaunchAtLogin = true; });
  try {
    const LaunchAtLoginStatus status = co_await guard(services_.startup.setLaunchAtLogin(enabled));
    // The status reported by the service is stored, not the requested value: asking for enabled
    // may yield requiresApproval.
    update([&](DesktopSettingsPageState& s) {
      s.launchAtLogin = status;
      s.changingLaunchAtLogin = false;
    });
    // The service can also report failure without throwing. requiresApproval is not treated as one
    // and brings no toast.
    if (status.state == LaunchAtLoginState::error || status.state == LaunchAtLoginState::unavailable) {
      const QString detail = status.message ? QString::fromStdString(*status.message) : stateName(status.state);
      qWarning().noquote() << "update launch at login failed:" << detail;
      pageUi()->toast(pageUi()->texts().settingsPageLaunchAtLoginUpdateFailed());
    }
  } catch (...) {
    if (!isPageActive()) throw;
    qWarning().noquote() << "update launch at login failed:" << failureText(std::current_exception());
    // launchAtLogin is not touched, so the page goes on showing the status from before the
    // attempt.
    update([](DesktopSettingsPageState& s) { s.changingLaunchAtLogin = false; });
    pageUi()->toast(pageUi()->texts().settingsPageLaunchAtLoginUpdateFailed());
  }
}

QCoro::Task<void> DesktopSettingsController::updateStartHidden(bool value) {
  // Together with the check in readSettings(), this keeps a save and a read from overlapping.
  if (state().loading || state().changingBehavior) co_return;
  update([](DesktopSettingsPageState& s) { s.changingBehavior = true; });
  try {
    co_await guard(services_.preferences.saveDesktopStartHidden(value));
    // Set only after the save has succeeded, so a failed save leaves the earlier value in place.
    update([&](DesktopSettingsPageState& s) { s.startHidden = value; });
  } catch (...) {
    if (!isPageActive()) throw;
    const std::exception_ptr error = std::current_exception();
    qWarning().noquote() << "update desktop behavior failed:" << failureText(error);
    pageUi()->toast(appFailureMessage(pageUi()->texts(), error));
  }
  // Runs after success and after a handled failure, so the next change is accepted in both cases.
  update([](DesktopSettingsPageState& s) { s.changingBehavior = false; });
}

QCoro::Task<void> DesktopSettingsController::openSystemSettings() {
  if (state().openingSystemSettings) co_return;
  update([](DesktopSettingsPageState& s) { s.openingSystemSettings = true; });
  // Starting from false lets an exception and a refusal by the service lead to the same toast
  // below.
  bool opened = false;
  try {
    opened = co_await guard(services_.startup.openLaunchAtLoginSettings());
  } catch (...) {
    if (!isPageActive()) throw;
    logUnexpectedFailure(QStringLiteral("Open login items settings"));
  }
  if (!opened) pageUi()->toast(pageUi()->texts().settingsPageLaunchAtLoginUnavailable());
  update([](DesktopSettingsPageState& s) { s.openingSystemSettings = false; });
}

}  // namespace tovik
