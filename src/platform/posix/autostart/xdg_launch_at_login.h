#pragma once

// Launch at login on Linux desktops: an autostart entry ("tovik.desktop" in the user's
// autostart folder) that starts the running executable, with the same decision rules as the
// Windows startup shortcut.

#include <filesystem>
#include <memory>

#include "core/desktop_startup/launch_at_login.h"

namespace tovik {

class XdgAutostartStore : public LaunchAtLoginStore {
 public:
  explicit XdgAutostartStore(std::filesystem::path entryPath) : entryPath_(std::move(entryPath)) {}

  // "$XDG_CONFIG_HOME/autostart/tovik.desktop", or under "~/.config" when that is unset.
  static std::filesystem::path defaultEntryPath();

  bool shortcutExists() override;
  std::optional<WindowsStartupShortcut> readShortcut() override;
  void writeShortcut(const std::string& arguments, const std::string& target,
                     const std::string& workingDirectory) override;
  void deleteShortcut() override;

  const std::filesystem::path& entryPath() const { return entryPath_; }

 private:
  std::filesystem::path entryPath_;
};

// The entry's text for a target, its folder and arguments (empty for none).
std::string xdgAutostartEntryText(const std::string& arguments, const std::string& target,
                                  const std::string& workingDirectory);
// Reads an entry's text back; fails with a FormatError when it is not a readable entry.
WindowsStartupShortcut parseXdgAutostartEntry(const std::string& text);

std::shared_ptr<LaunchAtLoginAdapter> makeXdgLaunchAtLoginAdapterForThisProcess();

}  // namespace tovik
