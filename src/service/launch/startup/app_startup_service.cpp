/*
 * Holds the start-up flags and applies them to the main window and to the launch-at-login entry.
 * prepare turns the stored preferences into flags, onWindowReady acts on them, and showMainWindow
 * can override a hidden start before or after the window is ready. The preferences and the
 * platform entry are reached through functions called at each use, so the service can be
 * constructed before either exists.
 */
#include "service/launch/startup/app_startup_service.h"

#include <QDebug>
#include <exception>
#include <string>

#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/preferences/preferences_key.h"

namespace tovik {

namespace {

std::shared_ptr<AppStartupService>& processService() {
  static std::shared_ptr<AppStartupService> service;
  return service;
}

// Gives the fallback text for the error in unregisterForDataCleanup. The return after the switch
// covers a value outside the enumerators.
const char* stateName(LaunchAtLoginState state) {
  switch (state) {
    case LaunchAtLoginState::enabled: return "enabled";
    case LaunchAtLoginState::disabled: return "disabled";
    case LaunchAtLoginState::requiresApproval: return "requiresApproval";
    case LaunchAtLoginState::unavailable: return "unavailable";
    case LaunchAtLoginState::error: return "error";
  }
  return "error";
}

// A start-up preference that cannot be read counts as off.
QCoro::Task<bool> readOrFalse(QCoro::Task<bool> reading, const char* logPrefix) {
  // An exception thrown inside the reading coroutine surfaces at the co_await, which is why the
  // await has to stand within the try.
  try {
    const bool value = co_await std::move(reading);
    co_return value;
  } catch (...) {
    qWarning().noquote() << logPrefix + QString::fromStdString(currentFailureDetails());
  }
  co_return false;
}

}  // namespace

AppStartupService& AppStartupService::instance() {
  auto& service = processService();
  if (!service) throw StateError("The start-up service is not set up");
  return *service;
}

void AppStartupService::setInstance(std::shared_ptr<AppStartupService> service) {
  processService() = std::move(service);
}

AppStartupService::AppStartupService(Dependencies dependencies)
    : preferences_(dependencies.preferences ? std::move(dependencies.preferences)
                                            : std::function<PreferencesKey&()>(
                                                  []() -> PreferencesKey& { return PreferencesKey::instance(); })),
      desktopStartup_(dependencies.desktopStartup
                          ? std::move(dependencies.desktopStartup)
                          : std::function<DesktopStartupPlatform&()>(
                                []() -> DesktopStartupPlatform& { return DesktopStartupPlatform::instance(); })) {}

// Run this before showMainWindow and onWindowReady: its last step assigns showWindow_ from the
// stored preference and replaces whatever the flag held. The two reads run one after the other,
// and a failure in the first doesn't stop the second.
QCoro::Task<void> AppStartupService::prepare() {
  QCoro::Task<bool> connect =
      readOrFalse(preferences_().readConnectOnAppLaunch(), "read connect on app launch failed: ");
  connectOnLaunch_ = co_await std::move(connect);
  QCoro::Task<bool> hidden =
      readOrFalse(preferences_().readDesktopStartHidden(), "read desktop startup settings failed: ");
  startHidden_ = co_await std::move(hidden);
  showWindow_ = !startHidden_;
}

StartupWindow& AppStartupService::window() {
  if (!window_) throw StateError("There is no main window");
  return *window_;
}

QCoro::Task<void> AppStartupService::onWindowReady() {
  // Set before the await, so that a showMainWindow call arriving while the window is still being
  // shown or hidden acts at once. With a hidden start showWindow_ is false and the window is
  // hidden here, unless showMainWindow has set the flag since prepare.
  windowReady_ = true;
  if (showWindow_) {
    co_await window().showAndFocus();
  } else {
    co_await window().hide();
  }
}

QCoro::Task<void> AppStartupService::showMainWindow() {
  showWindow_ = true;
  if (windowReady_) co_await window().showAndFocus();
}

// The exchange returns the old flag: false on the first call, which gives true, and true on later
// calls, which gives false.
bool AppStartupService::beginServicesReady() { return !std::exchange(servicesReadyHandled_, true); }

// The platform call is synchronous and runs on the calling thread; the task only wraps its result.
// The same holds for the next two methods.
QCoro::Task<LaunchAtLoginStatus> AppStartupService::queryLaunchAtLogin() {
  co_return desktopStartup_().queryLaunchAtLogin();
}

QCoro::Task<LaunchAtLoginStatus> AppStartupService::setLaunchAtLogin(bool enabled) {
  co_return desktopStartup_().setLaunchAtLogin(enabled);
}

QCoro::Task<bool> AppStartupService::openLaunchAtLoginSettings() {
  co_return desktopStartup_().openLaunchAtLoginSettings();
}

QCoro::Task<void> AppStartupService::unregisterForDataCleanup() {
  // Success is judged by the state reported back, not by the request having been made. A result of
  // enabled, requiresApproval or error throws, with the state's name standing in when the platform
  // gives no message.
  const LaunchAtLoginStatus status = co_await setLaunchAtLogin(false);
  if (status.state == LaunchAtLoginState::disabled || status.state == LaunchAtLoginState::unavailable) co_return;
  throw StateError("disable launch at login during data cleanup failed: " +
                   status.message.value_or(stateName(status.state)));
}

}  // namespace tovik
