#pragma once

// Path rules of the Linux launch-at-login adapter: paths compare exactly after resolving "."
// and "..", and the older installation's executable name still counts as ours.

#include <string>

#include "core/desktop_startup/launch_at_login.h"

namespace tovik {

class PosixLaunchAtLoginPaths : public LaunchAtLoginPaths {
 public:
  bool samePath(const std::string& a, const std::string& b) const override;
  std::string fileNameLower(const std::string& path) const override;
  bool fileExists(const std::string& path) const override;
  bool isKnownExecutableName(const std::string& lowerName) const override {
    return lowerName == "velmora" || lowerName == "tovik";
  }
};

}  // namespace tovik
