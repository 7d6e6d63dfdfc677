#include "core/desktop_startup/desktop_startup_platform.h"

#include "core/errors/errors.h"

namespace tovik {

DesktopStartupPlatform& DesktopStartupPlatform::instance() {
  static DesktopStartupPlatform platform;
  return platform;
}

LaunchAtLoginAdapter& DesktopStartupPlatform::adapter() {
  if (!adapter_) throw StateError("Launch at login is not set up");
  return *adapter_;
}

LaunchAtLoginStatus DesktopStartupPlatform::queryLaunchAtLogin() { return adapter().query(); }

LaunchAtLoginStatus DesktopStartupPlatform::setLaunchAtLogin(bool enabled) { return adapter().setEnabled(enabled); }

bool DesktopStartupPlatform::openLaunchAtLoginSettings() { return adapter().openSettings(); }

}  // namespace tovik
