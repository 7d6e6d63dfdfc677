#pragma once

// The services a screen's route builders hand to its pages. Routes are registered before the
// start-up has opened the database, so every service is a getter the builder calls when it
// builds a page, not a reference taken at registration. The application fills every getter from
// its one service owner; a test fills the few its pages use (an empty getter is a test fault).

#include <functional>

namespace tovik {

class AppDataCleanupService;
class AppDatabase;
class AppEventBus;
class AppHostApi;
class AppLinkIntake;
class AppStartupService;
class AppUpdateService;
class BackgroundTaskService;
class BackupService;
class ConfigurationTransferService;
class ConnectionCoordinator;
class DataUpdateService;
class DesktopStartupPlatform;
class GeoDataService;
class LocalApiService;
class NetClient;
class NotificationService;
class PingService;
class PolicyEditorService;
class PreferencesKey;
class ShareService;
class SubscriptionService;
class TrayService;
class WindowService;

template <typename Service>
using ServiceGetter = std::function<Service&()>;

struct PageServices {
  // Available from the start.
  ServiceGetter<PreferencesKey> preferences;
  ServiceGetter<NetClient> net;
  ServiceGetter<WindowService> window;
  ServiceGetter<DesktopStartupPlatform> desktopStartup;
  ServiceGetter<NotificationService> notifications;
  ServiceGetter<AppStartupService> startup;
  ServiceGetter<AppLinkIntake> linkIntake;
  ServiceGetter<ShareService> share;
  ServiceGetter<AppUpdateService> updates;
  // The core library's and the host's answers (core version, installed apps, capabilities).
  ServiceGetter<AppHostApi> hostApi;
  // The window's event bus (display settings, the server sort, the latency display).
  ServiceGetter<AppEventBus> bus;

  // Available once the start-up opened the database (every page after the splash).
  ServiceGetter<AppDatabase> database;
  ServiceGetter<GeoDataService> routingData;
  ServiceGetter<ConnectionCoordinator> coordinator;
  // Import and export of configuration documents with their routing-data sources.
  ServiceGetter<ConfigurationTransferService> transfer;
  ServiceGetter<PingService> ping;
  // The one road by which the policy pages store the platform policy.
  ServiceGetter<PolicyEditorService> policyEditor;
  ServiceGetter<SubscriptionService> subscriptions;
  ServiceGetter<LocalApiService> localApi;
  ServiceGetter<BackupService> backup;
  ServiceGetter<DataUpdateService> dataUpdates;
  ServiceGetter<AppDataCleanupService> dataCleanup;
  ServiceGetter<BackgroundTaskService> backgroundTasks;
  ServiceGetter<TrayService> tray;
};

// The services shared by the pages that list servers (connect, servers). The getters are called
// here, so only once the database is open.
template <typename ListServices>
ListServices serverListServices(const PageServices& services) {
  ListServices page;
  page.database = &services.database();
  page.coordinator = &services.coordinator();
  page.preferences = &services.preferences();
  if (services.bus) page.bus = &services.bus();
  if (services.subscriptions) page.subscriptions = &services.subscriptions();
  if (services.ping) page.ping = &services.ping();
  return page;
}

}  // namespace tovik
