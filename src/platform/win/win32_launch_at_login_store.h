#pragma once

// The startup shortcut "Tovik.lnk" in the user's Startup folder, read and written through the
// shell-link interface inside a single-threaded COM apartment per call sequence.

#include <string>

#include "core/desktop_startup/launch_at_login.h"

namespace tovik::win {

class Win32WindowsLaunchAtLoginStore : public LaunchAtLoginStore {
 public:
  // The shortcut's path: the Startup known folder joined with "Tovik.lnk" unless given.
  explicit Win32WindowsLaunchAtLoginStore(std::wstring shortcutPath = {}) : shortcutPath_(std::move(shortcutPath)) {}

  bool shortcutExists() override;
  std::optional<WindowsStartupShortcut> readShortcut() override;
  void writeShortcut(const std::string& arguments, const std::string& target,
                     const std::string& workingDirectory) override;
  void deleteShortcut() override;

  const std::wstring& shortcutPath();

 private:
  std::wstring shortcutPath_;
};

}  // namespace tovik::win
