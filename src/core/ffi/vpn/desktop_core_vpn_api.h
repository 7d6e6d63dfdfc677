#pragma once

// The native VPN commands of the desktop: the core runs as a separate process with elevated
// rights, started from the start file, confirmed by its process id, watched by the monitor and
// ended on request. Every outcome is a command result; the commands never raise. Statuses are
// reported to the bridge listener's broadcast stream. Lives on the UI thread.

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_records.h"
#include "core/ffi/vpn/core_process_monitor.h"
#include "core/ffi/vpn/core_run_files.h"
#include "core/interfaces/core_process_backend.h"

namespace tovik {

struct DesktopCoreVpnSettings {
  QString tunFilesDir;  // the VPN data directory
  QString corePath;     // the core executable
  // How long a started core must keep running before the start is confirmed.
  std::chrono::milliseconds confirmDelay{1000};
};

class DesktopCoreVpnApi : public QObject {
  Q_OBJECT

 public:
  DesktopCoreVpnApi(std::shared_ptr<CoreProcessBackend> backend, DesktopCoreVpnSettings settings,
                    AppBridgeListener* listener = &AppBridgeListener::instance(), QObject* parent = nullptr);
  ~DesktopCoreVpnApi() override;

  QCoro::Task<NativeVpnCommandResult> startVpn();
  QCoro::Task<NativeVpnCommandResult> stopVpn();
  QCoro::Task<NativeVpnCommandResult> readVpnStatus();
  QCoro::Task<void> observeVpnStatus();
  void disposeVpnStatus();

  static NativeVpnCommandResult commandSuccess(VpnStatus status);
  static NativeVpnCommandResult commandFailed(std::string message);
  // The host facade's failure, for a command that raised nevertheless: permission state failed.
  static NativeVpnCommandResult facadeCommandFailed(std::string message);

  std::optional<VpnStatus> transitionalStatus() const { return transitionalStatus_; }
  const CoreRunFiles& runFiles() const { return files_; }
  CoreProcessMonitor& monitor();

 private:
  void report(VpnStatus status);
  QCoro::Task<void> stop();
  QCoro::Task<bool> running();

  std::shared_ptr<CoreProcessBackend> backend_;
  DesktopCoreVpnSettings settings_;
  CoreRunFiles files_;
  QPointer<AppBridgeListener> listener_;
  std::optional<VpnStatus> transitionalStatus_;
  std::unique_ptr<CoreProcessMonitor> monitor_;
};

}  // namespace tovik
