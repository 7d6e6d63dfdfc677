/*
 * Plain value records that own their contents and pair a state or flag with optional details.
 * NativeVpnCommandResult can hold a whole PlatformPermissionResult by value, so that type has to
 * be complete before it. An empty optional means "not given" and compares unequal to an optional
 * holding an empty text or a default state.
 */
#pragma once

// Records carried by VPN commands and by the native message bridge. Fields are in wire order;
// records compare by value; their text forms are for logs only.

#include <optional>
#include <string>

#include "core/bridge/native/bridge_enums.h"

namespace tovik {

struct AndroidAutomationSettings {
  bool enabled = false;
  // No token and an empty token are different values, both under == and in the text form.
  std::optional<std::string> token;
  bool operator==(const AndroidAutomationSettings&) const = default;
};

struct BackupLocation {
  std::string identifier;
  std::string label;
  bool operator==(const BackupLocation&) const = default;
};

struct AppleVpnCapabilities {
  bool serviceExclusions = false;
  bool deviceCommunication = false;
  bool operator==(const AppleVpnCapabilities&) const = default;
};

struct NativeLaunchAtLoginResult {
  // A result nobody filled in reads as unavailable, not as enabled or disabled.
  NativeLaunchAtLoginState state = NativeLaunchAtLoginState::unavailable;
  std::optional<std::string> message;
  bool operator==(const NativeLaunchAtLoginResult&) const = default;
};

struct PlatformPermissionResult {
  PlatformPermissionKind kind = PlatformPermissionKind::none;
  PlatformPermissionState state = PlatformPermissionState::notRequired;
  std::optional<std::string> message;
  bool operator==(const PlatformPermissionResult&) const = default;
};

struct NativeVpnCommandResult {
  // The default is success, so code that reports a failure has to set the state itself.
  NativeVpnCommandState state = NativeVpnCommandState::success;
  // Empty when the result carries no status, which is not the same as disconnected.
  std::optional<VpnStatus> status;
  std::optional<PlatformPermissionResult> permission;
  std::optional<std::string> message;
  bool operator==(const NativeVpnCommandResult&) const = default;
};

struct AndroidAppInfo {
  std::string name;
  std::string packageName;
  bool operator==(const AndroidAppInfo&) const = default;
};

// "TypeName(field: value, ...)", a null value reading "null".
std::string toString(const AndroidAutomationSettings& value);
std::string toString(const BackupLocation& value);
std::string toString(const AppleVpnCapabilities& value);
std::string toString(const NativeLaunchAtLoginResult& value);
std::string toString(const PlatformPermissionResult& value);
std::string toString(const NativeVpnCommandResult& value);
std::string toString(const AndroidAppInfo& value);

}  // namespace tovik
