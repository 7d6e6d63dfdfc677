/*
 * Gives each bridge enumeration its names, its count and its qualified text, all drawn from one
 * table per type. The enumerator's numeric value is the index into the table, so a table must
 * follow the order of its enumeration. The codec sends the same numeric value, and describe() uses
 * the qualified text.
 */
#include "core/bridge/native/bridge_enums.h"

#include <array>

namespace tovik {

namespace {
// The stated size must equal the number of names: with too few, the remaining entries would be
// empty names that are still counted and returned. Being literals, the names are null-terminated,
// which the listener's logging relies on when it passes data() alone.
constexpr std::array<std::string_view, 4> kVpnStatusNames{"disconnecting", "disconnected", "connecting", "connected"};
constexpr std::array<std::string_view, 5> kPermissionKindNames{"none", "androidVpn", "macosSystemExtension", "appleVpn",
                                                               "androidLocalNetwork"};
constexpr std::array<std::string_view, 6> kPermissionStateNames{"notRequired", "notDetermined", "awaitingUserApproval",
                                                                "granted",     "denied",        "failed"};
constexpr std::array<std::string_view, 3> kCommandStateNames{"success", "waitingForPlatformPermission", "failed"};
constexpr std::array<std::string_view, 5> kLaunchStateNames{"enabled", "disabled", "requiresApproval", "unavailable",
                                                            "error"};
}  // namespace

// at() throws std::out_of_range for a value outside the table; a negative one becomes a huge index
// and fails the same way.
std::string_view enumName(VpnStatus value) { return kVpnStatusNames.at(static_cast<size_t>(value)); }
std::string_view enumName(PlatformPermissionKind value) { return kPermissionKindNames.at(static_cast<size_t>(value)); }
std::string_view enumName(PlatformPermissionState value) {
  return kPermissionStateNames.at(static_cast<size_t>(value));
}
std::string_view enumName(NativeVpnCommandState value) { return kCommandStateNames.at(static_cast<size_t>(value)); }
std::string_view enumName(NativeLaunchAtLoginState value) { return kLaunchStateNames.at(static_cast<size_t>(value)); }

// The count follows the table and not the enumeration, so an enumerator added without a name is
// not counted.
template <>
int enumCount<VpnStatus>() {
  return static_cast<int>(kVpnStatusNames.size());
}
template <>
int enumCount<PlatformPermissionKind>() {
  return static_cast<int>(kPermissionKindNames.size());
}
template <>
int enumCount<PlatformPermissionState>() {
  return static_cast<int>(kPermissionStateNames.size());
}
template <>
int enumCount<NativeVpnCommandState>() {
  return static_cast<int>(kCommandStateNames.size());
}
template <>
int enumCount<NativeLaunchAtLoginState>() {
  return static_cast<int>(kLaunchStateNames.size());
}

// Value 3 gives "VpnStatus.connected". The prefix is spelled out in each overload and has to be
// changed along with a renamed type.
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
