#pragma once

// The process-wide entry to launch at login. The composition root installs the platform's
// adapter for the running executable (the startup shortcut on Windows, the autostart entry on
// Linux); without one every operation fails with a state error.

#include <memory>

#include "core/desktop_startup/launch_at_login.h"

namespace tovik {

class DesktopStartupPlatform {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static DesktopStartupPlatform& instance();
  static void setInstance(DesktopStartupPlatform* service);

  LaunchAtLoginStatus queryLaunchAtLogin();
  LaunchAtLoginStatus setLaunchAtLogin(bool enabled);
  bool openLaunchAtLoginSettings();

  // Installs (or, with nullptr, removes) the adapter; tests install their own.
  void setAdapter(std::shared_ptr<LaunchAtLoginAdapter> adapter) { adapter_ = std::move(adapter); }
  void setAdapterForTesting(std::shared_ptr<LaunchAtLoginAdapter> adapter) { setAdapter(std::move(adapter)); }

 private:
  LaunchAtLoginAdapter& adapter();
  std::shared_ptr<LaunchAtLoginAdapter> adapter_;
};

}  // namespace tovik
