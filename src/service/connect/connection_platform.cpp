/*
 * Translates platform values to lower-case names and back through one array.
 */
#include "service/connect/connection_platform.h"

#include <array>

#include "core/constants/platform.h"

namespace tovik {
namespace {

// The order must match the enumerators, because a value's number is its index: windows is 3, and
// kNames[3] is "windows".
constexpr std::array<std::string_view, 5> kNames = {"ios", "macos", "android", "windows", "linux"};

}  // namespace

std::string_view connectionPlatformName(ConnectionPlatform platform) {
  return kNames[static_cast<std::size_t>(platform)];
}

std::optional<ConnectionPlatform> connectionPlatformFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<ConnectionPlatform>(i);
  }
  return std::nullopt;
}

std::string toString(ConnectionPlatform platform) {
  return "ConnectionPlatform." + std::string(connectionPlatformName(platform));
}

ConnectionPlatform runningConnectionPlatform() {
  // A build word outside the five names counts as linux.
  return connectionPlatformFromName(kPlatformWord).value_or(ConnectionPlatform::linux);
}

}  // namespace tovik
