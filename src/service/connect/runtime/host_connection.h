#pragma once

// One observation of the native side: the status, the runtime record when one is known, the
// traffic sample (filled by the coordinator, never by the host) and the platform permission.

#include <optional>

#include "core/bridge/native/bridge_enums.h"
#include "core/bridge/native/bridge_records.h"
#include "service/connect/runtime/connection_runtime.h"
#include "service/connect/runtime/connection_traffic.h"

namespace tovik {

struct HostConnection {
  VpnStatus observedStatus = VpnStatus::disconnected;
  std::optional<ConnectionRuntime> runtime;
  std::optional<ConnectionTraffic> traffic;
  std::optional<PlatformPermissionResult> permission;
};

}  // namespace tovik
