// Compiled only for Windows: it joins the Win32 layer (src/platform/win) to the application.
#ifdef _WIN32

#include "main/windows_platform_parts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/ffi/vpn/core_run_files.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "pages/shared/file_dialog_save_dialog.h"
#include "platform/adapters/data_protection_secret_protector.h"
#include "platform/adapters/driver_core_process_backend.h"
#include "platform/win/pure/windows_launch_at_login_paths.h"
#include "platform/win/win32_launch_at_login_store.h"
#include "platform/win/windows_data_protection.h"
#include "platform/win/windows_task_core_process.h"

namespace tovik {

namespace {

// Builds the commands from the inside out: settings, the marks that tell this profile's cores, the
// task driver, its backend, then the API. The same tunFilesDir goes into the settings, the marks
// and the driver, so all three mean one profile. Run it after the application object exists, since
// applicationDirPath() needs one.
std::unique_ptr<DesktopCoreVpnApi> makeWindowsVpnApi(const QString& tunFilesDir) {
  DesktopCoreVpnSettings settings;
  settings.tunFilesDir = tunFilesDir;
  // With the program in C:/Apps/Tovik this gives C:/Apps/Tovik/TovikCore.exe; Qt joins with
  // forward slashes.
  settings.corePath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TovikCore.exe"));
  // The task folder lives in the application-support directory, which is the VPN data directory.
  // Only the cores started from this installation's file for this profile's input folder count.
  const win::CoreMarks marks{QDir::toNativeSeparators(settings.corePath).toStdU16String(),
                             QDir::toNativeSeparators(CoreRunFiles(tunFilesDir).inputDir()).toStdU16String()};
  // The Windows side gets backslashes: C:/Data/x is passed as C:\Data\x.
  auto driver = std::make_shared<win::WindowsTaskCoreProcess>(QDir::toNativeSeparators(tunFilesDir).toStdWString(),
                                                              win::systemCoreTaskSystem(marks));
  return std::make_unique<DesktopCoreVpnApi>(std::make_shared<DriverCoreProcessBackend>(std::move(driver)), settings);
}

std::shared_ptr<LaunchAtLoginAdapter> makeWindowsLaunchAtLogin() {
  const QString executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
  // The paths travel as UTF-8: toStdString() writes it and fromStdString() reads it back, so names
  // outside ASCII survive the existence check.
  return std::make_shared<ExeLaunchAtLoginAdapter>(
      executable.toStdString(), folder.toStdString(), std::make_shared<win::Win32WindowsLaunchAtLoginStore>(),
      std::make_shared<WindowsLaunchAtLoginPaths>(
          [](const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }));
}

}  // namespace

// Hands over factories that build nothing until called; the core library worker alone is fetched
// here. The Linux fields keep their defaults, so hasNetworkCapabilities is an empty function, and
// calling it would throw std::bad_function_call.
PlatformParts windowsPlatformParts() {
  PlatformParts parts;
  parts.makeSecretProtector = [] {
    return std::make_shared<DataProtectionSecretProtector>(&win::protectForCurrentUser, &win::unprotectForCurrentUser);
  };
  parts.makeVpnApi = &makeWindowsVpnApi;
  parts.makeLaunchAtLogin = &makeWindowsLaunchAtLogin;
  parts.makeSaveDialog = &makeFileDialogSaveDialog;
  parts.coreLibraryWorker = CoreLibraryWorker::processWide();
  parts.tunFilesDirSource = &AppHostApi::applicationSupportDir;
  return parts;
}

}  // namespace tovik

#endif  // _WIN32
