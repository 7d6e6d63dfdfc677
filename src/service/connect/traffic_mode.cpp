/*
 * Maps traffic modes to names and back through one table.
 */
#include "service/connect/traffic_mode.h"

#include <array>

namespace tovik {
namespace {

// Must follow the order of TrafficMode, as both directions cast between index and enum: 1 is
// "allVpn".
constexpr std::array<std::string_view, 3> kTrafficModeNames = {"smart", "allVpn", "custom"};

}  // namespace

std::string_view trafficModeName(TrafficMode mode) { return kTrafficModeNames[static_cast<std::size_t>(mode)]; }

// The match is exact, so "allvpn" gives none.
std::optional<TrafficMode> trafficModeFromName(std::string_view name) {
  for (std::size_t i = 0; i < kTrafficModeNames.size(); ++i) {
    if (kTrafficModeNames[i] == name) return static_cast<TrafficMode>(i);
  }
  return std::nullopt;
}

std::string toString(TrafficMode mode) { return "TrafficMode." + std::string(trafficModeName(mode)); }

}  // namespace tovik
