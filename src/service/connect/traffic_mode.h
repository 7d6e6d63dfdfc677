#pragma once

// How traffic is routed: smart (entry servers with direct-routed regions and categories),
// everything through the proxy, or the stored custom route.

#include <optional>
#include <string>
#include <string_view>

namespace tovik {

enum class TrafficMode { smart, allVpn, custom };

std::string_view trafficModeName(TrafficMode mode);
std::optional<TrafficMode> trafficModeFromName(std::string_view name);
std::string toString(TrafficMode mode);  // "TrafficMode.allVpn"

}  // namespace tovik
