#pragma once

// What a core start does with files below the VPN data directory: the core's input folder
// ("run/core-inputs/input-*/xray.json" with its ".error" file beside it), the core's command
// line, clearing the core's logs, reading its start error, and the runtime-file check.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/bridge/libxray/xray_run_records.h"
#include "core/bridge/native/start_vpn_request.h"

namespace tovik {

class CoreRunFiles {
 public:
  // tunFilesDir: the VPN data directory (absolute).
  explicit CoreRunFiles(QString tunFilesDir) : tunFilesDir_(std::move(tunFilesDir)) {}

  QString runDir() const;
  QString startPath() const;
  QString inputDir() const;

  // The configuration carried by the start file's core invocation text; a request without
  // xrayJson when the text is absent or empty. Fails as the envelope reader does.
  static LibXrayRunConfig readRunXrayRequest(const StartVpnRequest& request);

  // Recreates the input folder empty and writes the configuration into a fresh "input-" folder
  // inside it; returns the path of "xray.json", or none when there is no configuration.
  QCoro::Task<std::optional<QString>> materializeRunXrayConfig(const LibXrayRunConfig& config) const;

  static QString desktopCoreErrorFile(const QString& configPath);

  // The core's argument vector, in the order the core expects.
  static QStringList desktopCoreRunArguments(const QString& configPath, const QString& dnsAddress,
                                             const QString& errorFilePath, const QString& interfaceName, bool setDns);

  // The trimmed error-file text, or the fallback when it is empty or cannot be read.
  static QCoro::Task<QString> readDesktopCoreStartError(const QString& configPath, const QString& fallback);

  // Deletes "access.log" and "error.log" of the run directory after checking both.
  QCoro::Task<void> clearRuntimeLogs() const;

  // Each name must be a file in folder; the first missing one fails with a StateError.
  static void checkRuntimeFiles(const QString& folder, const QStringList& names);

 private:
  QString tunFilesDir_;
};

}  // namespace tovik
