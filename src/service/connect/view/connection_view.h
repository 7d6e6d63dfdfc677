#pragma once

// What the connection coordinator publishes: the phase of the connection, the runtime record,
// the last traffic sample with its rates, and the issue (a reason code) with the error behind
// it. Views are immutable values; every publish is a new view.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/native/bridge_enums.h"
#include "core/bridge/native/bridge_records.h"
#include "service/connect/runtime/connection_runtime.h"
#include "service/connect/runtime/connection_traffic.h"
#include "service/connect/runtime/host_connection.h"

namespace tovik {

enum class ConnectionPhase { preparing, connecting, connected, disconnecting, disconnected, failed };

// The issue of a connection that ended while nobody had asked for it: the core stopped running.
inline constexpr std::string_view kConnectionLost = "connectionLost";

std::string_view connectionPhaseName(ConnectionPhase phase);
// The phase of the same name as the native status.
ConnectionPhase connectionPhaseOf(VpnStatus status);

struct ConnectionView {
  ConnectionPhase phase = ConnectionPhase::disconnected;
  std::optional<ConnectionRuntime> runtime;
  std::optional<ConnectionTraffic> traffic;  // none unless connected
  bool liveTraffic = false;                  // traffic and rates come from sampling this runtime
  std::int64_t uplinkRate = 0;               // bytes per second
  std::int64_t downlinkRate = 0;
  std::optional<std::string> issue;  // reason code of the last failure or notice
  std::exception_ptr error;          // the error behind the issue
  std::optional<PlatformPermissionResult> permission;

  // Disconnected, nothing else.
  static ConnectionView initial() { return {}; }

  // Connected; failed with a runtime; failed without one only after a failed stop.
  bool canDisconnect() const;
  // Phase failed, or an issue other than the notices "cancelled" and "selectionReset".
  bool failed() const;
};

// The named values of one publish.
struct ConnectionPublish {
  std::exception_ptr error;
  std::optional<std::string> issue;
  bool keepResult = false;   // a refresh: keep the previous issue, error and permission
  bool liveTraffic = false;  // the observation's traffic is a live sample of this runtime
  std::optional<PlatformPermissionResult> permission;
};

// The coordinator's own state that a publish reads.
struct ConnectionPublishState {
  bool failedLatch = false;  // the phase stays failed
  bool rateReset = false;    // the next rates start from zero
};

// The view that follows `current` after one observation of the native side. The coordinator
// clears its pending status and, after a live-traffic publish, its rate-reset flag itself.
ConnectionView nextConnectionView(const ConnectionView& current, const HostConnection& observation,
                                  ConnectionPublish publish = {}, ConnectionPublishState state = {});

}  // namespace tovik
