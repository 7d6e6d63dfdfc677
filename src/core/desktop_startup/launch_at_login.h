#pragma once

// Launch at login: one startup entry (a shell shortcut on Windows, an autostart entry on
// Linux) that starts the running executable. The adapter decides whether an existing entry
// belongs to this installation, replaces stale ones that are safe to replace, and reports the
// result as a status; callers never see an exception.

#include <memory>
#include <optional>
#include <string>

namespace tovik {

enum class LaunchAtLoginState { enabled, disabled, requiresApproval, unavailable, error };

struct LaunchAtLoginStatus {
  LaunchAtLoginState state = LaunchAtLoginState::unavailable;
  std::optional<std::string> message;
  bool operator==(const LaunchAtLoginStatus&) const = default;
};

// The three fields of a startup entry that matter here (UTF-8 texts).
struct WindowsStartupShortcut {
  std::string target;
  std::string workingDirectory;
  std::string arguments;
  bool operator==(const WindowsStartupShortcut&) const = default;
};

class LaunchAtLoginAdapter {
 public:
  virtual ~LaunchAtLoginAdapter() = default;
  virtual LaunchAtLoginStatus query() = 0;
  virtual LaunchAtLoginStatus setEnabled(bool enabled) = 0;
  virtual bool openSettings() { return false; }
};

// Where the startup entry lives. Reads and writes throw on failure.
class LaunchAtLoginStore {
 public:
  virtual ~LaunchAtLoginStore() = default;
  virtual bool shortcutExists() = 0;
  // Nothing when there is no entry.
  virtual std::optional<WindowsStartupShortcut> readShortcut() = 0;
  virtual void writeShortcut(const std::string& arguments, const std::string& target,
                             const std::string& workingDirectory) = 0;
  virtual void deleteShortcut() = 0;
};

// How a platform compares paths and which file names an older installation used.
class LaunchAtLoginPaths {
 public:
  virtual ~LaunchAtLoginPaths() = default;
  virtual bool samePath(const std::string& a, const std::string& b) const = 0;
  virtual std::string fileNameLower(const std::string& path) const = 0;
  virtual bool fileExists(const std::string& path) const = 0;
  // Executable names of this product and its predecessor, lower case.
  virtual bool isKnownExecutableName(const std::string& lowerName) const = 0;
};

// The decision rules over any store: valid, stale, replaceable or someone else's entry.
class ExeLaunchAtLoginAdapter : public LaunchAtLoginAdapter {
 public:
  ExeLaunchAtLoginAdapter(std::string executablePath, std::string executableFolder,
                          std::shared_ptr<LaunchAtLoginStore> store, std::shared_ptr<LaunchAtLoginPaths> paths);

  LaunchAtLoginStatus query() override;
  LaunchAtLoginStatus setEnabled(bool enabled) override;

 private:
  bool hasCurrentTarget(const WindowsStartupShortcut& shortcut) const;
  bool isValid(const WindowsStartupShortcut& shortcut) const;
  bool mayReplace(const WindowsStartupShortcut& shortcut) const;
  LaunchAtLoginStatus enable();
  LaunchAtLoginStatus disable();

  std::string executablePath_;
  std::string executableFolder_;
  std::shared_ptr<LaunchAtLoginStore> store_;
  std::shared_ptr<LaunchAtLoginPaths> paths_;
};

inline constexpr char kStaleShortcutMessage[] = "The existing startup shortcut is stale.";

}  // namespace tovik
