#pragma once

// The connection engine's only door to the native side for VPN commands: the status, the start
// file and the start of the core, the stop, the runtime read back from the start file, and the
// traffic counters. Every native answer it does not accept becomes a ConnectionHostException.
// It keeps no state: what runs is known from the native status and the start file, which is
// written on every start and never deleted. Lives on the UI thread; callers serialise starts
// and stops.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/async/cancellation_signal.h"
#include "core/ffi/app_host_api.h"
#include "service/connect/runtime/connection_runtime.h"
#include "service/connect/runtime/connection_traffic.h"
#include "service/connect/runtime/host_connection.h"

namespace tovik {

inline constexpr qint64 kMaxStartFileBytes = 16'777'216;

// The native VPN commands the host uses; by default those of the process-wide facade, looked up
// at each call.
struct NativeVpnCommands {
  std::function<QCoro::Task<NativeVpnCommandResult>()> startVpn;
  std::function<QCoro::Task<NativeVpnCommandResult>()> stopVpn;
  std::function<QCoro::Task<NativeVpnCommandResult>()> readVpnStatus;
  // The VPN data directory, set up at first use; fails when it is unavailable.
  std::function<QCoro::Task<QString>()> tunFilesDir;

  static NativeVpnCommands ofProcess();
  // The commands of the given facade, which must outlive the host.
  static NativeVpnCommands of(AppHostApi& api);
};

class ConnectionRuntimeHost {
 public:
  explicit ConnectionRuntimeHost(NativeVpnCommands native = NativeVpnCommands::ofProcess());

  // The status (the given one, else the native one) and, while the core is not disconnected and
  // no runtime was given, the runtime of the start file. A disconnected status drops the runtime.
  QCoro::Task<HostConnection> inspect(std::optional<ConnectionRuntime> runtime = std::nullopt,
                                      std::optional<VpnStatus> observedStatus = std::nullopt);

  // Writes the start file and starts the core; connected with the runtime, or a failure:
  // "cancelled" (the file stays), "startNotConfirmed", "permissionRequired", "startFailed".
  // preparedToken is for platforms with prepared starts; none here.
  QCoro::Task<HostConnection> start(ConnectionRuntime runtime, std::optional<CancellationSignal> cancelled = {},
                                    std::optional<std::string> preparedToken = std::nullopt);

  // Disconnected, or "stopNotConfirmed" / "stopFailed".
  QCoro::Task<HostConnection> stop();

  // The runtime of the start file whatever the status; none for a missing, oversized, damaged
  // or unaccepted file.
  QCoro::Task<std::optional<ConnectionRuntime>> readRuntime();

  // One read of the core's metrics endpoint.
  QCoro::Task<ConnectionTraffic> query(ConnectionRuntime runtime);

  // This platform has no prepared-start token.
  QCoro::Task<std::optional<std::string>> beginPreparation();
  // Nothing to hand back here; the coordinator never holds a token on the desktop.
  void finishPreparation(const std::string& token);

 private:
  struct Status {
    VpnStatus status;
    std::optional<PlatformPermissionResult> permission;
  };
  QCoro::Task<Status> status_();
  // The start file's path; empty when the data directory is unavailable.
  QCoro::Task<QString> startPath_();

  NativeVpnCommands native_;
};

}  // namespace tovik
