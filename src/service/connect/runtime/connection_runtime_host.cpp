/*
 * Runs the native VPN commands and turns their results into a HostConnection or a thrown
 * ConnectionHostException. start writes the runtime's request to the start file before it launches
 * the core, and inspect reads that file back when the core is running and the caller has no
 * runtime. Command failures are thrown, while a start file that cannot be used simply yields no
 * runtime. Native calls go through the NativeVpnCommands functions, so a host can work on the
 * process-wide facade or on a given one.
 */
#include "service/connect/runtime/connection_runtime_host.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "core/bridge/native/start_vpn_request_file.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/runtime/core_metrics_read.h"

namespace tovik {
namespace {

// The result's message, else its permission's message.
std::optional<std::string> messageOf(const NativeVpnCommandResult& result) {
  if (result.message) return result.message;
  if (result.permission) return result.permission->message;
  return std::nullopt;
}

// The start file's runtime; FormatError and the like for a file that cannot be accepted.
std::optional<ConnectionRuntime> readStartFile(const QString& path) {
  const QFileInfo info(path);  // follows links
  // A file of exactly 16,777,216 bytes passes and one byte more is refused before anything is
  // read. A missing or oversized file gives no runtime, while the failures below are thrown for
  // readRuntime to absorb.
  if (!info.isFile() || info.size() > kMaxStartFileBytes) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError("Cannot open file", path.toStdString(), file.errorString().toStdString());
  }
  // Read one byte past the limit: a file that grew after the size check is refused too.
  const QByteArray bytes = file.read(kMaxStartFileBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    throw FileSystemError("Cannot read file", path.toStdString(), file.errorString().toStdString());
  }
  if (bytes.size() > kMaxStartFileBytes) return std::nullopt;
  Json json;
  try {
    json = parseJson(bytes.toStdString());
  } catch (const FormatError&) {
    throw FormatError("Invalid JSON response");
  }
  // Valid JSON such as an array or a number still fails here, because a request is read from an
  // object.
  if (!json.is_object()) throw FormatError("Invalid JSON response");
  return ConnectionRuntime::fromRequest(StartVpnRequest::fromJson(json));
}

}  // namespace

// The facade is not touched while the functions are being set up, only when one of them is called.
NativeVpnCommands NativeVpnCommands::ofProcess() {
  NativeVpnCommands commands;
  commands.startVpn = [] { return AppHostApi::instance().startVpn(); };
  commands.stopVpn = [] { return AppHostApi::instance().stopVpn(); };
  commands.readVpnStatus = [] { return AppHostApi::instance().readVpnStatus(); };
  commands.tunFilesDir = []() -> QCoro::Task<QString> {
    // Setup has to finish before the directory is read on the next line.
    co_await AppHostApi::instance().initTunFilesDir();
    QString dir = AppHostApi::instance().tunFilesDir();
    co_return dir;
  };
  return commands;
}

NativeVpnCommands NativeVpnCommands::of(AppHostApi& api) {
  NativeVpnCommands commands;
  commands.startVpn = [&api] { return api.startVpn(); };
  commands.stopVpn = [&api] { return api.stopVpn(); };
  commands.readVpnStatus = [&api] { return api.readVpnStatus(); };
  commands.tunFilesDir = [&api]() -> QCoro::Task<QString> {
    co_await api.initTunFilesDir();
    QString dir = api.tunFilesDir();
    co_return dir;
  };
  return commands;
}

ConnectionRuntimeHost::ConnectionRuntimeHost(NativeVpnCommands native) : native_(std::move(native)) {}

// A failed lookup is logged and gives an empty path, so reading back a runtime goes on without
// one. start calls tunFilesDir itself instead, because there the failure must reach the caller.
QCoro::Task<QString> ConnectionRuntimeHost::startPath_() {
  QString dir;
  try {
    dir = co_await native_.tunFilesDir();
  } catch (...) {
    // Without a data directory there is no start file.
    logHandledFailure("VPN data directory lookup");
  }
  if (dir.isEmpty()) co_return QString();
  co_return VpnConstants(dir).startPath();
}

QCoro::Task<ConnectionRuntimeHost::Status> ConnectionRuntimeHost::status_() {
  const NativeVpnCommandResult result = co_await native_.readVpnStatus();
  // Success without a status value is treated as a failed read, so callers of status_ always get a
  // real status.
  if (result.state == NativeVpnCommandState::success && result.status) {
    Status status{*result.status, result.permission};
    co_return status;
  }
  throw ConnectionHostException("nativeStatusFailed", messageOf(result), result.permission);
}

QCoro::Task<HostConnection> ConnectionRuntimeHost::inspect(std::optional<ConnectionRuntime> runtime,
                                                           std::optional<VpnStatus> observedStatus) {
  HostConnection connection;
  // A status given by the caller saves the native call, and the permission then stays empty.
  if (observedStatus) {
    connection.observedStatus = *observedStatus;
  } else {
    const Status status = co_await status_();
    connection.observedStatus = status.status;
    connection.permission = status.permission;
  }
  // The start file outlives a stop, so reading it while disconnected would bring back a connection
  // that has ended. When the file is unusable, the result has a status other than disconnected and
  // no runtime.
  if (connection.observedStatus != VpnStatus::disconnected && !runtime) runtime = co_await readRuntime();
  if (connection.observedStatus != VpnStatus::disconnected) connection.runtime = std::move(runtime);
  co_return connection;
}

QCoro::Task<HostConnection> ConnectionRuntimeHost::start(ConnectionRuntime runtime,
                                                         std::optional<CancellationSignal> cancelled,
                                                         std::optional<std::string> preparedToken) {
  (void)preparedToken;
  // From the moment the signal is set, the start counts as cancelled.
  auto cancelledFlag = std::make_shared<bool>(false);
  CancellationSignal::Subscription subscription = 0;
  // The callback shares ownership of the flag, so the flag stays valid even if the callback is
  // held longer than this coroutine.
  if (cancelled) subscription = cancelled->subscribe([cancelledFlag] { *cancelledFlag = true; });
  // Ends the subscription on each way out, including the throws below. Without a signal the id
  // stays 0 and is not used.
  struct Unsubscribe {
    std::optional<CancellationSignal> signal;
    CancellationSignal::Subscription id;
    ~Unsubscribe() {
      if (signal) signal->unsubscribe(id);
    }
  } unsubscribe{cancelled, subscription};

  const QString dir = co_await native_.tunFilesDir();
  if (dir.isEmpty()) throw StateError("VPN data directory is unavailable");
  const StartVpnRequestWriter writer(VpnConstants(dir).startPath());
  co_await writer.writeToStartFile(runtime.request());
  // The flag is looked at once, after the file is written and before the core is started. A signal
  // set while startVpn runs no longer changes the result of this call.
  if (*cancelledFlag) throw ConnectionHostException("cancelled");

  const NativeVpnCommandResult result = co_await native_.startVpn();
  if (result.state == NativeVpnCommandState::success) {
    // Success alone is not enough: the native side must also report connected. A success with
    // another status, or with none, ends as "startNotConfirmed".
    if (result.status == VpnStatus::connected) {
      HostConnection connection{VpnStatus::connected, std::move(runtime), std::nullopt, result.permission};
      co_return connection;
    }
    throw ConnectionHostException("startNotConfirmed", result.message);
  }
  // A pending permission gets its own reason so that callers can tell it from a real failure;
  // other unsuccessful states become "startFailed".
  const std::string reason =
      result.state == NativeVpnCommandState::waitingForPlatformPermission ? "permissionRequired" : "startFailed";
  throw ConnectionHostException(reason, messageOf(result), result.permission);
}

// Tests the command's state first and the reported status second. An empty status never equals
// disconnected, so a success without a status counts as not confirmed.
QCoro::Task<HostConnection> ConnectionRuntimeHost::stop() {
  const NativeVpnCommandResult result = co_await native_.stopVpn();
  if (result.state != NativeVpnCommandState::success) throw ConnectionHostException("stopFailed", result.message);
  if (result.status != VpnStatus::disconnected) throw ConnectionHostException("stopNotConfirmed", result.message);
  HostConnection connection{VpnStatus::disconnected, std::nullopt, std::nullopt, result.permission};
  co_return connection;
}

QCoro::Task<std::optional<ConnectionRuntime>> ConnectionRuntimeHost::readRuntime() {
  // Never a path relative to whatever folder the process runs in.
  const QString path = co_await startPath_();
  if (path.isEmpty()) co_return std::nullopt;
  // Kept out of the try block: g++ 12 mishandles a co_return inside one.
  std::optional<ConnectionRuntime> runtime;
  // These types cover what a refused file can raise, such as an ArgumentError for an unknown
  // platform name, and they leave runtime empty. Other exceptions still reach the caller.
  try {
    runtime = readStartFile(path);
  } catch (const FormatError&) {
  } catch (const ArgumentError&) {
  } catch (const FileSystemError&) {
  } catch (const nlohmann::json::exception&) {
  }
  co_return runtime;
}

// Hands over the reader's own task and moves the runtime into it, so this function needs no
// coroutine of its own.
QCoro::Task<ConnectionTraffic> ConnectionRuntimeHost::query(ConnectionRuntime runtime) {
  return readCoreMetrics(std::move(runtime));
}

// Completes with no token, in line with start, which ignores preparedToken.
QCoro::Task<std::optional<std::string>> ConnectionRuntimeHost::beginPreparation() { co_return std::nullopt; }

void ConnectionRuntimeHost::finishPreparation(const std::string&) {}

}  // namespace tovik
