/*
 * Runs the VPN commands as coroutines over the process backend, the run files and a monitor made
 * on first use. A start ends any old core, writes the new inputs, launches the core and looks for
 * its process id again after a delay; a stop ends all cores. While either is under way,
 * transitionalStatus_ holds its interim status, which mutes the monitor's reports and overrides
 * what a status check sees. Each command therefore reports its own final status before it resets
 * that field.
 */
#include "core/ffi/vpn/desktop_core_vpn_api.h"

#include <QFile>
#include <QPointer>

#include "core/async/delay.h"
#include "core/bridge/native/start_vpn_request_file.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "core/ffi/vpn/native_error_text.h"

namespace tovik {

namespace {

// Creates the core's error file empty, so a text found there later is the core's own.
void createEmptyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.flush()) {
    throw FileSystemError("Cannot write file", path.toStdString(), file.errorString().toStdString());
  }
}

}  // namespace

DesktopCoreVpnApi::DesktopCoreVpnApi(std::shared_ptr<CoreProcessBackend> backend, DesktopCoreVpnSettings settings,
                                     AppBridgeListener* listener, QObject* parent)
    : QObject(parent),
      backend_(std::move(backend)),
      settings_(std::move(settings)),
      files_(settings_.tunFilesDir),
      listener_(listener) {}

DesktopCoreVpnApi::~DesktopCoreVpnApi() = default;

NativeVpnCommandResult DesktopCoreVpnApi::commandSuccess(VpnStatus status) {
  return {NativeVpnCommandState::success, status,
          PlatformPermissionResult{PlatformPermissionKind::none, PlatformPermissionState::notRequired, std::nullopt},
          std::nullopt};
}

NativeVpnCommandResult DesktopCoreVpnApi::commandFailed(std::string message) {
  return {NativeVpnCommandState::failed, std::nullopt,
          PlatformPermissionResult{PlatformPermissionKind::none, PlatformPermissionState::notRequired, std::nullopt},
          std::move(message)};
}

NativeVpnCommandResult DesktopCoreVpnApi::facadeCommandFailed(std::string message) {
  return {NativeVpnCommandState::failed, std::nullopt,
          PlatformPermissionResult{PlatformPermissionKind::none, PlatformPermissionState::failed, std::nullopt},
          std::move(message)};
}

// The backend is captured by value, so a query or watch keeps it alive by itself. The reporting
// operations use this object directly, which holds because it owns the monitor.
CoreProcessMonitor& DesktopCoreVpnApi::monitor() {
  if (!monitor_) {
    CoreProcessMonitor::Operations ops;
    ops.canReport = [this] { return !transitionalStatus_.has_value(); };
    ops.findPids = [backend = backend_] { return backend->findPids(); };
    ops.watchExit = [backend = backend_](CorePid pid) { return backend->watchExit(pid); };
    ops.reportStatus = [this](VpnStatus status) { report(status); };
    ops.reportError = [this](std::exception_ptr error) {
      if (listener_) listener_->addStatusError(error);
    };
    monitor_ = std::make_unique<CoreProcessMonitor>(std::move(ops));
  }
  return *monitor_;
}

void DesktopCoreVpnApi::report(VpnStatus status) {
  if (listener_) listener_->vpnStatusChanged(status);
}

// Queries in flight are made stale first, so a process list read before the stop cannot bring back
// watches of ended cores. If stopAll raises, the watches stay, as a core may have survived.
QCoro::Task<void> DesktopCoreVpnApi::stop() {
  monitor().invalidateQueries();
  co_await backend_->stopAll();
  monitor().clearWatches();
}

// Goes through the monitor rather than the backend, so while observing, a status check also brings
// the watches up to date.
QCoro::Task<bool> DesktopCoreVpnApi::running() {
  const CorePids pids = co_await monitor().readPids();
  co_return !pids.empty();
}

QCoro::Task<NativeVpnCommandResult> DesktopCoreVpnApi::startVpn() {
  transitionalStatus_ = VpnStatus::connecting;
  report(VpnStatus::connecting);
  bool coreLaunched = false;
  std::exception_ptr failure;
  try {
    // An old core must be gone before its input folder and logs are deleted below, and before a
    // second core could run beside it.
    co_await stop();
    const StartVpnRequestReader reader(files_.startPath());
    const StartVpnRequest request = co_await reader.readFromStartFile();
    const LibXrayRunConfig config = CoreRunFiles::readRunXrayRequest(request);
    const std::optional<QString> configPath = co_await files_.materializeRunXrayConfig(config);
    if (!configPath) throw FormatError("xrayJson is empty");
    const QString errorFile = CoreRunFiles::desktopCoreErrorFile(*configPath);
    createEmptyFile(errorFile);
    // Missing values become empty strings here, which desktopCoreRunArguments rejects before
    // anything is launched.
    const TunJson tun = request.tun.value_or(TunJson{});
    const QStringList arguments = CoreRunFiles::desktopCoreRunArguments(
        *configPath, QString::fromStdString(tun.tunDnsIPv4.value_or("")), errorFile,
        QString::fromStdString(tun.autoOutboundsInterface.value_or("")), false);
    co_await files_.clearRuntimeLogs();

    // Set before the call, not after it: a start that raises may still have left a process behind,
    // and the clean-up must then stop it.
    coreLaunched = true;
    const CorePid pid = co_await backend_->start(settings_.corePath, arguments);
    // A core that ends within the delay is caught here: with 1000 ms, one that exits after 300 ms
    // is no longer in the list, and its error file supplies the message. The test is for this very
    // pid, so another running core does not confirm the start.
    co_await delay(settings_.confirmDelay);
    const CorePids pids = co_await monitor().readPids();
    if (pids.count(pid)) {
      report(VpnStatus::connected);
      transitionalStatus_.reset();
      co_return commandSuccess(VpnStatus::connected);
    }
    const QString fallback = runningPlatformTitle() + QStringLiteral(" Core exited during start");
    const QString text = co_await CoreRunFiles::readDesktopCoreStartError(*configPath, fallback);
    throw StateError(text.toStdString());
  } catch (...) {
    // C++ forbids co_await inside a catch block, so the failure is kept and the clean-up runs
    // after it.
    failure = std::current_exception();
  }

  // Clean-up: the first failure here ends it and is ignored.
  try {
    if (coreLaunched) co_await stop();
    // Disconnected is reported only once a query finds no core; if one still runs or the query
    // fails, no status goes out.
    if (!co_await running()) report(VpnStatus::disconnected);
  } catch (...) {
    logHandledFailure("Clean-up after a failed core start");
  }
  transitionalStatus_.reset();
  // The caller gets the failure of the start itself, never one from the clean-up.
  co_return commandFailed(nativeErrorText(failure));
}

QCoro::Task<NativeVpnCommandResult> DesktopCoreVpnApi::stopVpn() {
  transitionalStatus_ = VpnStatus::disconnecting;
  report(VpnStatus::disconnecting);
  std::exception_ptr failure;
  try {
    co_await stop();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    transitionalStatus_.reset();
    co_return commandFailed(nativeErrorText(failure));
  }
  report(VpnStatus::disconnected);
  transitionalStatus_.reset();
  co_return commandSuccess(VpnStatus::disconnected);
}

QCoro::Task<NativeVpnCommandResult> DesktopCoreVpnApi::readVpnStatus() {
  std::exception_ptr failure;
  // A status check may still be reading the process list when the commands' owner goes (the
  // application's end): answer from what was read, without the gone object's state.
  const QPointer<DesktopCoreVpnApi> alive(this);
  try {
    const bool anyCore = co_await running();
    const VpnStatus seen = anyCore ? VpnStatus::connected : VpnStatus::disconnected;
    // A command under way wins over the process list: during stopVpn a core that still runs reads
    // as disconnecting, not connected.
    const VpnStatus status = alive ? transitionalStatus_.value_or(seen) : seen;
    co_return commandSuccess(status);
  } catch (...) {
    failure = std::current_exception();
  }
  co_return commandFailed(nativeErrorText(failure));
}

QCoro::Task<void> DesktopCoreVpnApi::observeVpnStatus() { co_await monitor().observe(); }

void DesktopCoreVpnApi::disposeVpnStatus() { monitor().dispose(); }

}  // namespace tovik
