#include "core/desktop_startup/desktop_startup_platform.h"

#include "platform/posix/autostart/xdg_launch_at_login.h"

namespace tovik {

DesktopStartupPlatform& DesktopStartupPlatform::instance() {
  static DesktopStartupPlatform platform;
  return platform;
}

LaunchAtLoginAdapter& DesktopStartupPlatform::adapter() {
  if (!adapter_) adapter_ = makeXdgLaunchAtLoginAdapterForThisProcess();
  return *adapter_;
}

LaunchAtLoginStatus DesktopStartupPlatform::queryLaunchAtLogin() { return adapter().query(); }

LaunchAtLoginStatus DesktopStartupPlatform::setLaunchAtLogin(bool enabled) { return adapter().setEnabled(enabled); }

bool DesktopStartupPlatform::openLaunchAtLoginSettings() { return adapter().openSettings(); }

}  // namespace tovik
