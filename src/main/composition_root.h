#pragma once

// The composition root's platform half: it sets up, in dependency order, what the platform
// supplies (secret protection, the native-side facade, the bridge handlers, launch at login, the
// save dialog) and the storage (the database and the routing data), and takes them down in
// reverse order when it is destroyed. AppServices owns one and builds the services over it;
// tests make their own with their own platform parts. Nothing below src/main constructs a
// platform class itself.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

class AppBridgeListener;
class AppDatabase;
class BinaryMessenger;
class DesktopStartupPlatform;
class CoreLibraryWorker;
class DesktopCoreVpnApi;
class GeoDataService;
class LaunchAtLoginAdapter;
class SaveDialog;
class SecretProtector;

// What the platform supplies. Every member is required.
struct PlatformParts {
  // Called on the pool for long blocking jobs: a keyring lookup may wait on the desktop session.
  std::function<std::shared_ptr<SecretProtector>()> makeSecretProtector;
  // The native VPN commands for the VPN data directory.
  std::function<std::unique_ptr<DesktopCoreVpnApi>(const QString& tunFilesDir)> makeVpnApi;
  std::function<std::shared_ptr<LaunchAtLoginAdapter>()> makeLaunchAtLogin;
  std::function<std::shared_ptr<SaveDialog>()> makeSaveDialog;
  std::shared_ptr<CoreLibraryWorker> coreLibraryWorker;
  // The VPN data directory as the native side answers it.
  std::function<QCoro::Task<QString>()> tunFilesDirSource;
  // The Linux runtime check's core path, TUN device and capability reader (unused on Windows).
  QString linuxCorePath;
  QString linuxTunDevicePath = QStringLiteral("/dev/net/tun");
  std::function<bool(const QString& path)> hasNetworkCapabilities;
};

// Where the root keeps the application's data; tests point both at folders of their own.
struct RootLocations {
  // The folder of "db.sqlite"; none: the application-support folder.
  std::optional<QString> databaseDirectory;
  // The bundled default routing data; none: "assets/dat" beside the program.
  std::optional<QString> routingDataAssets;
};

class CompositionRoot {
 public:
  CompositionRoot(PlatformParts platform, AppBridgeListener& listener, BinaryMessenger& messenger,
                  DesktopStartupPlatform& desktopStartup, RootLocations locations = {});
  // Takes down what start() set up, last first.
  ~CompositionRoot();
  CompositionRoot(const CompositionRoot&) = delete;
  CompositionRoot& operator=(const CompositionRoot&) = delete;

  // Creates the services in dependency order: secret protection, the native-side facade and its
  // VPN data directory, the bridge handlers, launch at login, the save dialog, the database and
  // the routing data (installed from the bundled assets; files of an earlier database are reset
  // when the database is new). A failing step leaves the earlier ones in place for the
  // destructor. Returns true when the database was created by this start.
  QCoro::Task<bool> start();
  // The two halves of start(), for the service manager's storage and routing-data steps. Each
  // resumes after the last step that succeeded, so a retry after a failure runs nothing twice;
  // once done, a call does nothing (prepareStorage answers the first answer again).
  QCoro::Task<bool> prepareStorage();
  QCoro::Task<void> installRoutingData(bool fresh);
  // Starts prepareStorage() before anyone asks for it, so that the database opens on its worker
  // while the window is still being built and drawn. The next prepareStorage() call takes this
  // run over: it waits for it and answers its result, or fails with its failure (a retry after
  // that resumes as usual). The destructor waits for a run nobody took over.
  void beginPrepareStorage();

  const PlatformParts& platform() const { return platform_; }
  // The names of the services set up so far, in order.
  const std::vector<std::string>& started() const { return started_; }

  // The services the root owns; available once start() has passed their step.
  AppDatabase& database();
  GeoDataService& routingData();

 private:
  struct EarlyStorage;
  QCoro::Task<bool> prepareStorageSteps();
  QCoro::Task<void> runEarlyStorage(std::shared_ptr<EarlyStorage> early);
  bool hasStarted(const char* service) const;
  void addTeardown(const char* service, std::function<void()> step);

  PlatformParts platform_;
  AppBridgeListener& listener_;
  BinaryMessenger& messenger_;
  DesktopStartupPlatform& desktopStartup_;
  RootLocations locations_;
  std::shared_ptr<GeoDataService> routingData_;
  std::vector<std::string> started_;
  std::vector<std::function<void()>> teardown_;  // run last first
  std::vector<std::string> tornDownBy_;          // the services teardown_ holds a step for
  bool created_ = false;
  std::shared_ptr<EarlyStorage> earlyStorage_;  // begun and not yet taken over
};

}  // namespace tovik
