#pragma once

// The process-wide holder of the start-up decisions: whether the main window is shown when it
// becomes ready, whether the application connects by itself once its services are up, whether
// that was suppressed (by a link or a quick action that arrived first), and launch at login.
// A request to show the window made before the window exists is kept and applied when it
// becomes ready. Runs on the UI thread.

#include <QCoroTask>
#include <functional>
#include <memory>

#include "core/desktop_startup/launch_at_login.h"
#include "service/launch/startup/startup_window.h"

namespace tovik {

class DesktopStartupPlatform;
class PreferencesKey;

class AppStartupService {
 public:
  struct Dependencies {
    // Default: the process-wide preferences.
    std::function<PreferencesKey&()> preferences;
    // Default: the process-wide launch-at-login entry.
    std::function<DesktopStartupPlatform&()> desktopStartup;
  };

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static AppStartupService& instance();
  // Installs the service of the process (null: none).
  static void setInstance(std::shared_ptr<AppStartupService> service);

  explicit AppStartupService(Dependencies dependencies = {});

  // The window to show and hide; until one is set, window operations fail with a StateError.
  void setWindow(std::shared_ptr<StartupWindow> window) { window_ = std::move(window); }

  // Reads "app2.connectOnAppLaunch" and "app2.desktopStartHidden"; a failed read counts as
  // false and is logged. Never fails.
  QCoro::Task<void> prepare();
  // The window exists: shows and focuses it, or hides it when it is to start hidden.
  QCoro::Task<void> onWindowReady();
  // Shows and focuses the window now, or once it is ready.
  QCoro::Task<void> showMainWindow();
  // The automatic connect of start-up is not to run, for the rest of the process.
  void suppressConnectOnAppLaunch() { connectSuppressed_ = true; }

  // The start-up decision step runs once: true the first time it is asked for, false after.
  bool beginServicesReady();
  // Connect-on-launch is on and nothing suppressed it.
  bool shouldConnectOnLaunch() const { return connectOnLaunch_ && !connectSuppressed_; }

  bool startHidden() const { return startHidden_; }
  bool connectOnLaunch() const { return connectOnLaunch_; }
  bool connectSuppressed() const { return connectSuppressed_; }
  bool windowReady() const { return windowReady_; }
  bool showWindow() const { return showWindow_; }

  QCoro::Task<LaunchAtLoginStatus> queryLaunchAtLogin();
  QCoro::Task<LaunchAtLoginStatus> setLaunchAtLogin(bool enabled);
  QCoro::Task<bool> openLaunchAtLoginSettings();
  // Turns launch at login off before application data is cleared; fails with a StateError
  // "disable launch at login during data cleanup failed: ..." unless it is now disabled or
  // unavailable.
  QCoro::Task<void> unregisterForDataCleanup();

 private:
  StartupWindow& window();

  std::function<PreferencesKey&()> preferences_;
  std::function<DesktopStartupPlatform&()> desktopStartup_;
  std::shared_ptr<StartupWindow> window_;
  bool startHidden_ = false;
  bool connectOnLaunch_ = false;
  bool connectSuppressed_ = false;
  bool windowReady_ = false;
  bool showWindow_ = true;
  bool servicesReadyHandled_ = false;
};

}  // namespace tovik
