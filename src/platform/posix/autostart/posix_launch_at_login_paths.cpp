/*
 * Compares and inspects paths for the launch-at-login logic, on the text alone except for the one
 * check that asks the file system.
 */
#include "platform/posix/autostart/posix_launch_at_login_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tovik {

bool PosixLaunchAtLoginPaths::samePath(const std::string& a, const std::string& b) const {
  if (a.empty() || b.empty()) return a == b;
  // Purely lexical: /opt/a/../b equals /opt/b, but symbolic links are not resolved.
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::string PosixLaunchAtLoginPaths::fileNameLower(const std::string& path) const {
  std::string name = std::filesystem::path(path).filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

bool PosixLaunchAtLoginPaths::fileExists(const std::string& path) const {
  std::error_code error;
  // With the error code a failed query gives false instead of raising.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace tovik
