#pragma once

// Path rules of the Windows launch-at-login adapter: paths compare without regard to letter
// case or slash direction, and the older installation's executable name still counts as ours.

#include <functional>
#include <string>

#include "core/desktop_startup/launch_at_login.h"

namespace tovik {

class WindowsLaunchAtLoginPaths : public LaunchAtLoginPaths {
 public:
  explicit WindowsLaunchAtLoginPaths(std::function<bool(const std::string&)> fileExists)
      : fileExists_(std::move(fileExists)) {}
  bool samePath(const std::string& a, const std::string& b) const override;
  std::string fileNameLower(const std::string& path) const override;
  bool fileExists(const std::string& path) const override { return fileExists_(path); }
  bool isKnownExecutableName(const std::string& lowerName) const override {
    return lowerName == "velmora.exe" || lowerName == "tovik.exe";
  }

 private:
  std::function<bool(const std::string&)> fileExists_;
};

}  // namespace tovik
