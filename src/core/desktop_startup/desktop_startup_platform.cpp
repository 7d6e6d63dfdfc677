/*
 * Holds one non-owning process-wide pointer and forwards each launch-at-login request to the
 * installed adapter. The service and its adapter are installed separately, and a call that finds
 * either missing throws StateError.
 */
#include "core/desktop_startup/desktop_startup_platform.h"

#include "core/errors/errors.h"

namespace tovik {

namespace {
DesktopStartupPlatform* installedDesktopStartupPlatform = nullptr;  // owned by the composition root
}  // namespace

DesktopStartupPlatform& DesktopStartupPlatform::instance() {
  if (installedDesktopStartupPlatform == nullptr) throw StateError("Launch at login is not set up");
  return *installedDesktopStartupPlatform;
}

void DesktopStartupPlatform::setInstance(DesktopStartupPlatform* service) { installedDesktopStartupPlatform = service; }

// The null check that all three operations share, so none of them dereferences an empty adapter_.
LaunchAtLoginAdapter& DesktopStartupPlatform::adapter() {
  if (!adapter_) throw StateError("Launch at login is not set up");
  return *adapter_;
}

LaunchAtLoginStatus DesktopStartupPlatform::queryLaunchAtLogin() { return adapter().query(); }

LaunchAtLoginStatus DesktopStartupPlatform::setLaunchAtLogin(bool enabled) { return adapter().setEnabled(enabled); }

bool DesktopStartupPlatform::openLaunchAtLoginSettings() { return adapter().openSettings(); }

}  // namespace tovik
