#include "core/bridge/native/bridge_enums.h"

#include <array>

namespace tovik {

namespace {
constexpr std::array<std::string_view, 4> kVpnStatus{"disconnecting", "disconnected", "connecting", "connected"};
constexpr std::array<std::string_view, 5> kPermissionKind{"none", "androidVpn", "macosSystemExtension", "appleVpn",
                                                          "androidLocalNetwork"};
constexpr std::array<std::string_view, 6> kPermissionState{"notRequired", "notDetermined", "awaitingUserApproval",
                                                           "granted",     "denied",        "failed"};
constexpr std::array<std::string_view, 3> kCommandState{"success", "waitingForPlatformPermission", "failed"};
constexpr std::array<std::string_view, 5> kLaunchState{"enabled", "disabled", "requiresApproval", "unavailable",
                                                       "error"};
}  // namespace

std::string_view enumName(VpnStatus value) { return kVpnStatus.at(static_cast<size_t>(value)); }
std::string_view enumName(PlatformPermissionKind value) { return kPermissionKind.at(static_cast<size_t>(value)); }
std::string_view enumName(PlatformPermissionState value) { return kPermissionState.at(static_cast<size_t>(value)); }
std::string_view enumName(NativeVpnCommandState value) { return kCommandState.at(static_cast<size_t>(value)); }
std::string_view enumName(NativeLaunchAtLoginState value) { return kLaunchState.at(static_cast<size_t>(value)); }

template <>
int enumCount<VpnStatus>() {
  return static_cast<int>(kVpnStatus.size());
}
template <>
int enumCount<PlatformPermissionKind>() {
  return static_cast<int>(kPermissionKind.size());
}
template <>
int enumCount<PlatformPermissionState>() {
  return static_cast<int>(kPermissionState.size());
}
template <>
int enumCount<NativeVpnCommandState>() {
  return static_cast<int>(kCommandState.size());
}
template <>
int enumCount<NativeLaunchAtLoginState>() {
  return static_cast<int>(kLaunchState.size());
}

template <>
std::string enumText(VpnStatus value) {
  return "VpnStatus." + std::string(enumName(value));
}
template <>
std::string enumText(PlatformPermissionKind value) {
  return "PlatformPermissionKind." + std::string(enumName(value));
}
template <>
std::string enumText(PlatformPermissionState value) {
  return "PlatformPermissionState." + std::string(enumName(value));
}
template <>
std::string enumText(NativeVpnCommandState value) {
  return "NativeVpnCommandState." + std::string(enumName(value));
}
template <>
std::string enumText(NativeLaunchAtLoginState value) {
  return "NativeLaunchAtLoginState." + std::string(enumName(value));
}

}  // namespace tovik
