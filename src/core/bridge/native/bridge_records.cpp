/*
 * Builds one-line log texts for the bridge records by joining field labels with the result of
 * show, an overload set that picks the form from the field's type. An optional is unwrapped and
 * shown again, so a nested record or enumeration needs no special case where it is printed. Texts
 * go in unquoted and unescaped, so a comma inside a value looks like a field separator.
 */
#include "core/bridge/native/bridge_records.h"

namespace tovik {

namespace {

std::string show(bool value) { return value ? "true" : "false"; }
std::string show(const std::string& value) { return value; }
template <typename E>
requires std::is_enum_v<E> std::string show(E value) { return enumText(value); }
std::string show(const PlatformPermissionResult& value) { return toString(value); }
// The overloads for the wrapped types must stay above this template, because argument-dependent
// lookup would not find them here later.
template <typename T>
std::string show(const std::optional<T>& value) {
  return value ? show(*value) : std::string("null");
}

}  // namespace

std::string toString(const AndroidAutomationSettings& v) {
  return "AndroidAutomationSettings(enabled: " + show(v.enabled) + ", token: " + show(v.token) + ")";
}
std::string toString(const BackupLocation& v) {
  return "BackupLocation(identifier: " + v.identifier + ", label: " + v.label + ")";
}
std::string toString(const AppleVpnCapabilities& v) {
  return "AppleVpnCapabilities(serviceExclusions: " + show(v.serviceExclusions) +
         ", deviceCommunication: " + show(v.deviceCommunication) + ")";
}
std::string toString(const NativeLaunchAtLoginResult& v) {
  return "NativeLaunchAtLoginResult(state: " + show(v.state) + ", message: " + show(v.message) + ")";
}
std::string toString(const PlatformPermissionResult& v) {
  return "PlatformPermissionResult(kind: " + show(v.kind) + ", state: " + show(v.state) +
         ", message: " + show(v.message) + ")";
}
std::string toString(const NativeVpnCommandResult& v) {
  return "NativeVpnCommandResult(state: " + show(v.state) + ", status: " + show(v.status) +
         ", permission: " + show(v.permission) + ", message: " + show(v.message) + ")";
}
std::string toString(const AndroidAppInfo& v) {
  return "AndroidAppInfo(name: " + v.name + ", packageName: " + v.packageName + ")";
}

}  // namespace tovik
