#pragma once

// The bridge codec: the standard binary message format, with every integer written as a 64-bit
// integer, enumerations as a type byte and their index, and records as a type byte and the list
// of their fields in order. Type bytes: 129 VpnStatus, 130 PlatformPermissionKind,
// 131 PlatformPermissionState, 132 NativeVpnCommandState, 133 NativeLaunchAtLoginState,
// 134 AndroidAutomationSettings, 135 BackupLocation, 136 AppleVpnCapabilities,
// 137 NativeLaunchAtLoginResult, 138 PlatformPermissionResult, 139 NativeVpnCommandResult,
// 140 AndroidAppInfo.

#include <QByteArray>

#include "core/bridge/native/bridge_value.h"

namespace tovik {

class BridgeCodec {
 public:
  static QByteArray encode(const BridgeValue& value);
  // Fails with a FormatError on a truncated or unknown message, or a record whose required
  // field is missing or of the wrong type.
  static BridgeValue decode(const QByteArray& bytes);
};

}  // namespace tovik
