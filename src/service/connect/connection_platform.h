#pragma once

// The platform a connection is prepared for. The running platform's value comes from the
// platform constant; tests pass each value explicitly.

#include <optional>
#include <string>
#include <string_view>

namespace tovik {

enum class ConnectionPlatform { ios, macos, android, windows, linux };

std::string_view connectionPlatformName(ConnectionPlatform platform);
std::optional<ConnectionPlatform> connectionPlatformFromName(std::string_view name);
std::string toString(ConnectionPlatform platform);  // "ConnectionPlatform.windows"
// The platform this program was built for.
ConnectionPlatform runningConnectionPlatform();

}  // namespace tovik
