#pragma once

// The Linux native API: the core executable beside the running program, run through the Linux
// core-process backend.

#include <QString>
#include <memory>

#include "core/ffi/vpn/desktop_core_vpn_api.h"

namespace tovik {

class LinuxFfiApi {
 public:
  // The folder of the running executable joined with "TovikCore".
  static QString corePath();

  // The VPN commands for the given VPN data directory.
  static std::unique_ptr<DesktopCoreVpnApi> createVpnApi(const QString& tunFilesDir);
};

}  // namespace tovik
