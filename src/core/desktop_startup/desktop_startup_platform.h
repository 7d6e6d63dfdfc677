#pragma once

// The process-wide entry to launch at login; the adapter for the running executable is made
// on first use (the startup shortcut on Windows, the autostart entry on Linux).

#include <memory>

#include "core/desktop_startup/launch_at_login.h"

namespace tovik {

class DesktopStartupPlatform {
 public:
  static DesktopStartupPlatform& instance();

  LaunchAtLoginStatus queryLaunchAtLogin();
  LaunchAtLoginStatus setLaunchAtLogin(bool enabled);
  bool openLaunchAtLoginSettings();

  // Tests substitute the adapter.
  void setAdapterForTesting(std::shared_ptr<LaunchAtLoginAdapter> adapter) { adapter_ = std::move(adapter); }

 private:
  LaunchAtLoginAdapter& adapter();
  std::shared_ptr<LaunchAtLoginAdapter> adapter_;
};

}  // namespace tovik
