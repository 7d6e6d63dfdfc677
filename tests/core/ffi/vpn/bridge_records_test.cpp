// Bridge enumerations travel as their index, so their order is part of the wire format; records
// compare by value and have a fixed text form for logs.

#include <gtest/gtest.h>

#include "core/bridge/native/bridge_records.h"

namespace tovik {
namespace {

// An enumerator inserted before one of those checked here would shift its index, and the two sides
// of the bridge would then read different values from the same bytes.
TEST(BridgeRecords, EnumerationOrderIsTheWireFormat) {
  EXPECT_EQ(enumFromIndex<VpnStatus>(0), VpnStatus::disconnecting);
  EXPECT_EQ(enumFromIndex<VpnStatus>(1), VpnStatus::disconnected);
  EXPECT_EQ(enumFromIndex<VpnStatus>(3), VpnStatus::connected);
  // Connected is 3, so 4 is the first index past the end. Both ends of the range give nullopt,
  // which leaves it to the caller to refuse the value.
  EXPECT_EQ(enumFromIndex<VpnStatus>(4), std::nullopt);
  EXPECT_EQ(enumFromIndex<VpnStatus>(-1), std::nullopt);
  EXPECT_EQ(enumFromIndex<PlatformPermissionState>(5), PlatformPermissionState::failed);
  EXPECT_EQ(enumFromIndex<NativeLaunchAtLoginState>(4), NativeLaunchAtLoginState::error);
  EXPECT_EQ(enumText(VpnStatus::connected), "VpnStatus.connected");
  EXPECT_EQ(enumText(PlatformPermissionKind::macosSystemExtension), "PlatformPermissionKind.macosSystemExtension");
}

TEST(BridgeRecords, CompareByValueAndPrintForLogs) {
  // Status and permission are absent in all three records; only the message differs in the last
  // one, so that field alone must make them unequal.
  const NativeVpnCommandResult bare{NativeVpnCommandState::failed, std::nullopt, std::nullopt, "no"};
  EXPECT_EQ(bare, (NativeVpnCommandResult{NativeVpnCommandState::failed, std::nullopt, std::nullopt, "no"}));
  EXPECT_NE(bare, (NativeVpnCommandResult{NativeVpnCommandState::failed, std::nullopt, std::nullopt, "other"}));
  const NativeVpnCommandResult full{NativeVpnCommandState::success, VpnStatus::connected, PlatformPermissionResult{},
                                    std::nullopt};
  // Enumerations print with their type name, a nested record prints in place and an absent field
  // prints as null. A default PlatformPermissionResult reads as none and notRequired.
  EXPECT_EQ(toString(full),
            "NativeVpnCommandResult(state: NativeVpnCommandState.success, status: VpnStatus.connected, "
            "permission: PlatformPermissionResult(kind: PlatformPermissionKind.none, state: "
            "PlatformPermissionState.notRequired, message: null), message: null)");
}

}  // namespace
}  // namespace tovik
