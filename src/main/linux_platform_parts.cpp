#include "main/linux_platform_parts.h"

#include <QStandardPaths>

#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/plugins/plugin_secret_protector.h"
#include "pages/shared/file_dialog_save_dialog.h"
#include "platform/posix/autostart/xdg_launch_at_login.h"
#include "platform/posix/process/core_rights.h"
#include "platform/posix/vpn/linux_ffi_api.h"

namespace tovik {

PlatformParts linuxPlatformParts() {
  PlatformParts parts;
  // The keyring and the cipher are loaded with the secret store plugin when a secret is first
  // sealed or opened; the key file, when one is used, lies in the configuration folder.
  parts.makeSecretProtector = [] {
    return std::make_shared<PluginSecretProtector>(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  };
  parts.makeVpnApi = &LinuxFfiApi::createVpnApi;
  parts.makeLaunchAtLogin = &makeXdgLaunchAtLoginAdapterForThisProcess;
  parts.makeSaveDialog = &makeFileDialogSaveDialog;
  parts.coreLibraryWorker = CoreLibraryWorker::processWide();
  parts.tunFilesDirSource = &AppHostApi::applicationSupportDir;
  parts.linuxCorePath = LinuxFfiApi::corePath();
  parts.hasNetworkCapabilities = fileHasNetworkCapabilities;
  return parts;
}

}  // namespace tovik
