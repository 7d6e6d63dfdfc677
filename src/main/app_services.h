#pragma once

// The application's process-wide services and their one owner. The program makes one AppServices
// in runApplication; it builds every service in dependency order, hands each its neighbours in
// its constructor, and takes them down in the reverse order when it is destroyed (while Qt is
// still up). Pages receive what they use from these getters through their route builders;
// tests build the services they need themselves.
//
// Two stages: the process services (preferences, network, window, start-up, links, updates, the
// service manager and the composition root's platform parts) exist from construction; the data
// services (coordinator, configuration transfer, subscriptions, ping, local API, policy editor,
// backup, data clearing, the update scheduler, the tray) need the opened database and the installed routing data, so the service
// manager's routing-data step builds them (buildDataServices). A getter of a data service before
// that step fails with a state error.

#include <QString>
#include <memory>
#include <optional>

#include "main/composition_root.h"

namespace tovik {

class AppBridgeListener;
class AppDataCleanupService;
class AppDatabase;
class AppLinkIntake;
class AppLinkSource;
class AppStartupService;
class AppUpdateService;
class AppleWidgetService;
class BackgroundTaskService;
class BackupService;
class BinaryMessenger;
class ConfigurationTransferService;
class ConnectionCoordinator;
class DataUpdateService;
class DesktopStartupPlatform;
class GeoDataService;
class LocalApiService;
class MacOSSettingsMenuService;
class NetClient;
class NotificationService;
class PingService;
class PolicyEditorService;
class PreferencesKey;
class ServiceManager;
class ShareService;
class ShortCutService;
class SubscriptionService;
class TrayService;
class WindowService;

struct AppServicesOptions {
  PlatformParts platform;
  RootLocations locations;
  // The preference file; none: the application's own in its config folder.
  std::optional<QString> preferencesFile;
  // The channel of the bridge handlers; none: the process's default messenger.
  BinaryMessenger* messenger = nullptr;
};

class AppServices {
 public:
  explicit AppServices(AppServicesOptions options);
  // Takes the services down, the last built first.
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // Builds the data services once; the service manager's routing-data step calls it after the
  // root installed the routing data. Later calls do nothing.
  void buildDataServices();
  bool dataServicesBuilt() const { return coordinator_ != nullptr; }

  // Process services: available from construction.
  CompositionRoot& root() { return *root_; }
  AppBridgeListener& bridgeListener() { return *bridgeListener_; }
  DesktopStartupPlatform& desktopStartup() { return *desktopStartup_; }
  PreferencesKey& preferences() { return *preferences_; }
  NetClient& net() { return *net_; }
  WindowService& window() { return *window_; }
  AppleWidgetService& appleWidget() { return *appleWidget_; }
  NotificationService& notifications() { return *notifications_; }
  AppStartupService& startup() { return *startup_; }
  ShortCutService& shortcuts() { return *shortcuts_; }
  AppLinkSource& linkSource() { return *linkSource_; }
  AppLinkIntake& linkIntake() { return *linkIntake_; }
  ShareService& share() { return *share_; }
  AppUpdateService& updates() { return *updates_; }
  ServiceManager& manager() { return *manager_; }

  // Data services: available once buildDataServices ran (a state error before).
  AppDatabase& database();
  GeoDataService& routingData();
  ConnectionCoordinator& coordinator();
  ConfigurationTransferService& transfer();
  PingService& ping();
  SubscriptionService& subscriptions();
  LocalApiService& localApi();
  PolicyEditorService& policyEditor();
  BackupService& backup();
  DataUpdateService& dataUpdates();
  AppDataCleanupService& dataCleanup();
  BackgroundTaskService& backgroundTasks();
  TrayService& tray();
  // The tray when the data services are built, else none (the window asks before that).
  TrayService* trayIfBuilt() { return tray_.get(); }

 private:
  // Process services, in the order they are built.
  std::unique_ptr<AppBridgeListener> bridgeListener_;
  std::unique_ptr<DesktopStartupPlatform> desktopStartup_;
  std::unique_ptr<PreferencesKey> preferences_;
  std::unique_ptr<NetClient> net_;
  std::unique_ptr<WindowService> window_;
  std::unique_ptr<AppleWidgetService> appleWidget_;
  std::unique_ptr<MacOSSettingsMenuService> settingsMenu_;
  std::unique_ptr<NotificationService> notifications_;
  std::shared_ptr<AppStartupService> startup_;
  std::shared_ptr<ShortCutService> shortcuts_;
  std::unique_ptr<AppLinkSource> linkSource_;
  std::shared_ptr<AppLinkIntake> linkIntake_;
  std::unique_ptr<ShareService> share_;
  std::shared_ptr<AppUpdateService> updates_;
  std::unique_ptr<CompositionRoot> root_;
  std::unique_ptr<ServiceManager> manager_;

  // Data services, in the order they are built.
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::unique_ptr<ConfigurationTransferService> transfer_;
  std::unique_ptr<PingService> ping_;
  std::unique_ptr<SubscriptionService> subscriptions_;
  std::unique_ptr<LocalApiService> localApi_;
  std::unique_ptr<PolicyEditorService> policyEditor_;
  std::unique_ptr<BackupService> backup_;
  std::unique_ptr<DataUpdateService> dataUpdates_;
  std::unique_ptr<AppDataCleanupService> dataCleanup_;
  std::unique_ptr<BackgroundTaskService> backgroundTasks_;
  std::shared_ptr<TrayService> tray_;
};

}  // namespace tovik
