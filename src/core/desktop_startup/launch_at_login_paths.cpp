/*
 * Supplies the path comparison and lower-case file names behind the launch-at-login decisions, by
 * Windows rules on UTF-16 text or by POSIX rules through std::filesystem.
 */
#include "core/desktop_startup/launch_at_login_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_paths.h"

namespace tovik {

namespace {
std::string lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values that
  // non-ASCII bytes give as signed char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

bool WindowsLaunchAtLoginPaths::samePath(const std::string& a, const std::string& b) const {
  return win::windowsPathsEqual(win::utf8ToUtf16(a), win::utf8ToUtf16(b));
}

std::string WindowsLaunchAtLoginPaths::fileNameLower(const std::string& path) const {
  return lower(win::utf16ToUtf8(win::windowsFileNameOf(win::utf8ToUtf16(path))));
}

bool PosixLaunchAtLoginPaths::samePath(const std::string& a, const std::string& b) const {
  if (a.empty() || b.empty()) return a == b;
  // Compares text without reading the disk: "/opt/a/../b" equals "/opt/b", but a symbolic link
  // differs from its target.
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::string PosixLaunchAtLoginPaths::fileNameLower(const std::string& path) const {
  return lower(std::filesystem::path(path).filename().string());
}

bool PosixLaunchAtLoginPaths::fileExists(const std::string& path) const {
  std::error_code error;
  // The error_code overload makes a failed lookup return false instead of throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace tovik
