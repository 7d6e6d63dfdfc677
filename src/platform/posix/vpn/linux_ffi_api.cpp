/*
 * Pairs the core executable beside the running program with the Linux process backend to make the
 * VPN API.
 */
#include "platform/posix/vpn/linux_ffi_api.h"

#include <QCoreApplication>
#include <QDir>
#include <unistd.h>

#include "core/ffi/vpn/core_run_files.h"
#include "platform/posix/process/linux_core_process.h"

namespace tovik {

QString LinuxFfiApi::corePath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TovikCore"));
}

std::unique_ptr<DesktopCoreVpnApi> LinuxFfiApi::createVpnApi(const QString& tunFilesDir) {
  DesktopCoreVpnSettings settings;
  settings.tunFilesDir = tunFilesDir;
  settings.corePath = corePath();
  LinuxCoreProcessOptions options;
  // The marks repeat the settings' core path and add the input folder derived from tunFilesDir and
  // this process's real user id.
  options.marks = {settings.corePath, CoreRunFiles(tunFilesDir).inputDir(), ::getuid()};
  return std::make_unique<DesktopCoreVpnApi>(std::make_shared<LinuxCoreProcess>(std::move(options)), settings);
}

}  // namespace tovik
