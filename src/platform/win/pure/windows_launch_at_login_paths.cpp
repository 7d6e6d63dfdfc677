/*
 * Answers path questions on UTF-8 text by converting it to UTF-16 for the shared Windows path
 * functions.
 */
#include "platform/win/pure/windows_launch_at_login_paths.h"

#include <algorithm>
#include <cctype>

#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_paths.h"

namespace tovik {

bool WindowsLaunchAtLoginPaths::samePath(const std::string& a, const std::string& b) const {
  return win::windowsPathsEqual(win::utf8ToUtf16(a), win::utf8ToUtf16(b));
}

std::string WindowsLaunchAtLoginPaths::fileNameLower(const std::string& path) const {
  std::string name = win::utf16ToUtf8(win::windowsFileNameOf(win::utf8ToUtf16(path)));
  // The unsigned char parameter matters: UTF-8 bytes above 0x7F could otherwise reach tolower as
  // negative values, which is undefined.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

}  // namespace tovik
