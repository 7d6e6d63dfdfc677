#pragma once

// The native side's parts over a test's data folder and a built core, as a start of the
// application makes them: the folder stands for the TUN files' folder, and the core is started
// and found through the given process options.
#include <QString>
#include <chrono>
#include <memory>

#include "core/ffi/app_host_api.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "platform/posix/process/linux_core_process.h"

namespace tovik::test {

inline AppHostApi::Dependencies coreHostApiParts(const QString& dataDir, const LinuxCoreProcessOptions& options,
                                                 const QString& corePath, AppBridgeListener* listener) {
  AppHostApi::Dependencies deps;
  deps.tunFilesDirSource = [dataDir]() -> QCoro::Task<QString> { co_return dataDir; };
  deps.vpnApiFactory = [options, corePath, listener](const QString& tunFilesDir) {
    return std::make_unique<DesktopCoreVpnApi>(
        std::make_shared<LinuxCoreProcess>(options),
        DesktopCoreVpnSettings{tunFilesDir, corePath, std::chrono::milliseconds(300)}, listener);
  };
  return deps;
}

}  // namespace tovik::test
