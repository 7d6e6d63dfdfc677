#pragma once

// The Windows packaging mode and the system-VPN policy of the packaged mode.

#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

enum class WindowsMode { exe, msix };

struct WindowsVpnPolicy {
  bool alwaysOn = false;
  bool allowLocalNetwork = true;
  std::vector<std::string> excludedCidrs;

  Json toJson() const {
    Json json = Json::object();
    json["alwaysOn"] = alwaysOn;
    json["allowLocalNetwork"] = allowLocalNetwork;
    json["excludedCidrs"] = excludedCidrs;
    return json;
  }
  bool operator==(const WindowsVpnPolicy&) const = default;
};

}  // namespace tovik
