#pragma once

// Enumerations that cross the native message bridge. The bridge sends a value's index, so the
// order of the values is part of the wire format and must never change.

#include <optional>
#include <string>
#include <string_view>

namespace tovik {

enum class VpnStatus { disconnecting, disconnected, connecting, connected };
enum class PlatformPermissionKind { none, androidVpn, macosSystemExtension, appleVpn, androidLocalNetwork };
enum class PlatformPermissionState { notRequired, notDetermined, awaitingUserApproval, granted, denied, failed };
enum class NativeVpnCommandState { success, waitingForPlatformPermission, failed };
enum class NativeLaunchAtLoginState { enabled, disabled, requiresApproval, unavailable, error };

// The value's own name ("connected") and its text form ("VpnStatus.connected").
std::string_view enumName(VpnStatus value);
std::string_view enumName(PlatformPermissionKind value);
std::string_view enumName(PlatformPermissionState value);
std::string_view enumName(NativeVpnCommandState value);
std::string_view enumName(NativeLaunchAtLoginState value);

template <typename E>
std::string enumText(E value);

// The number of values of each enumeration, and the value at an index (none when out of range).
template <typename E>
int enumCount();
#define TOVIK_BRIDGE_ENUM(E) \
  template <>                \
  std::string enumText(E);   \
  template <>                \
  int enumCount<E>();
TOVIK_BRIDGE_ENUM(VpnStatus)
TOVIK_BRIDGE_ENUM(PlatformPermissionKind)
TOVIK_BRIDGE_ENUM(PlatformPermissionState)
TOVIK_BRIDGE_ENUM(NativeVpnCommandState)
TOVIK_BRIDGE_ENUM(NativeLaunchAtLoginState)
#undef TOVIK_BRIDGE_ENUM

template <typename E>
std::optional<E> enumFromIndex(long long index) {
  if (index < 0 || index >= enumCount<E>()) return std::nullopt;
  return static_cast<E>(index);
}

}  // namespace tovik
