#include "main/application_services.h"

#include <QCoreApplication>
#include <QDebug>

#include "core/db/app_database.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/db/geo_data_dao.h"
#include "core/db/storage_preparation.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/network/net_client.h"
#include "core/preferences/preferences_key.h"
#include "service/settings/backup/backup_service.h"
#include "service/settings/cleanup/app_data_cleanup_service.h"
#include "service/advanced/android/android_automation_service.h"
#include "service/advanced/auto_update/background_task_service.h"
#include "service/advanced/auto_update/data_update_service.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/ordinary_plan_service.h"
#include "service/connect/platform/connection_platform_requirements.h"
#include "service/settings/app_localizations_no_context.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/menu/tray/qt_tray_platform.h"
#include "service/shared/menu/tray/tray_service.h"
#include "service/manager/services_ready_decision.h"
#include "service/shared/ping/ping_service.h"

namespace tovik {

namespace {

QCoro::Task<void> notAvailable(const char* what) {
  throw StateError(std::string(what) + " is not available in this build");
  co_return;
}

// The tray over the coordinator, the routing-data service and the database. Subscription
// updates, notifications and the window join as their services arrive.
std::shared_ptr<TrayService> makeTrayService() {
  TrayService::Dependencies deps;
  deps.makePlatform = [] { return std::make_unique<QtTrayPlatform>(); };
  deps.eventBus = [] { return AppEventBus::instance(); };
  deps.localizations = [] { return appLocalizationsNoContext(); };
  deps.view = [] { return ConnectionCoordinator::instance().view(); };
  deps.connect = [] { return ConnectionCoordinator::instance().connect(); };
  deps.disconnect = [] { return ConnectionCoordinator::instance().disconnect(); };
  deps.reconnect = []() -> QCoro::Task<void> {
    ConnectionCoordinator& coordinator = ConnectionCoordinator::instance();
    ConnectionConfiguration configuration = co_await coordinator.configuration();
    ConnectionApplyOptions options;
    options.connect = true;
    co_await coordinator.apply(std::move(configuration), std::move(options));
  };
  deps.canChooseTrafficMode = []() -> QCoro::Task<bool> {
    ConnectionCoordinator& coordinator = ConnectionCoordinator::instance();
    const ConnectionConfiguration configuration = co_await coordinator.configuration();
    if (configuration.connection.expert) co_return false;
    const bool provider = co_await OrdinaryPlanService::usesProviderConfiguration(
        AppDatabase::instance(), configuration.connection, coordinator.view().runtime);
    co_return !provider;
  };
  deps.refreshAllSubscriptions = [](TrayService::Confirm) -> QCoro::Task<QString> {
    co_await notAvailable("Subscription updates");
    co_return QString();
  };
  deps.refreshSubscription = [](SubscriptionData, TrayService::Confirm) -> QCoro::Task<QString> {
    co_await notAvailable("Subscription updates");
    co_return QString();
  };
  deps.updateAllGeoData = [] { return GeoDataService::instance().updateAll(); };
  deps.updateDefaultGeoData = [] { return GeoDataService::instance().updateDefaults(); };
  deps.updateCustomGeoData = [](GeoDataData row) { return GeoDataService::instance().updateCustom(std::move(row)); };
  deps.notify = [](QString text) -> QCoro::Task<void> {
    qInfo().noquote() << text;
    co_return;
  };
  deps.showWindow = []() -> QCoro::Task<void> { co_return; };
  deps.showAndFocus = []() -> QCoro::Task<void> { co_return; };
  deps.requestExit = [] { QCoreApplication::quit(); };
  auto tray = std::make_shared<TrayService>(std::move(deps));
  QObject::connect(&ConnectionCoordinator::instance(), &ConnectionCoordinator::viewChanged, tray.get(),
                   [tray = tray.get()] { tray->connectionChanged(); });
  return tray;
}

TrayService& tray() {
  static const bool created = [] {
    TrayService::setInstance(makeTrayService());
    return true;
  }();
  (void)created;
  return TrayService::instance();
}

// The data-update scheduler over the routing-data service; subscriptions and the backup check
// join as their services arrive.
DataUpdateService& dataUpdates() {
  static DataUpdateService service([] {
    DataUpdateService::Dependencies deps;
    deps.downloading = [] {
      const AppEventBus* bus = AppEventBus::instance();
      return bus != nullptr && bus->state().downloading;
    };
    deps.publishedDefaultRows = [] { return GeoDataService::instance().systemSources(); };
    deps.customRows = [] { return GeoDataDao(AppDatabase::instance()).allRows(); };
    deps.updateDefaults = [] { return GeoDataService::instance().updateDefaults(); };
    deps.updateCustom = [](GeoDataData row) { return GeoDataService::instance().updateCustom(std::move(row)); };
    return deps;
  }());
  return service;
}

BackgroundTaskService& backgroundTasks() {
  static BackgroundTaskService service([] {
    BackgroundTaskService::Dependencies deps;
    deps.dataUpdates = &dataUpdates();
    AppDataCleanupService::useDataUpdates(deps.dataUpdates);
    // Restores run with every producer of data paused, as data clearing does.
    BackupService::instance().setRestoreFrame([](BackupService::RestoreStep step) {
      return AppDataCleanupService::instance().runForRestore(std::move(step));
    });
    deps.statusSource = &AppBridgeListener::instance();
    return deps;
  }());
  return service;
}

// Until the start-up service owns its flags, the decision reads connect-on-launch itself and
// runs once per process.
QCoro::Task<void> decideAfterStart() {
  static bool handled = false;
  const bool connectOnLaunch = co_await PreferencesKey::instance().readConnectOnAppLaunch();
  ServicesReadyDecision decision;
  decision.markHandled = [] { return !std::exchange(handled, true); };
  decision.connectOnLaunch = [connectOnLaunch] { return connectOnLaunch; };
  decision.connectSuppressed = [] { return false; };
  decision.refreshTray = [] { return tray().refreshTrayManager(); };
  decision.currentView = [] { return ConnectionCoordinator::instance().view(); };
  decision.connect = [] { return ConnectionCoordinator::instance().connect(); };
  co_await handleServicesReady(std::move(decision));
}

}  // namespace

ManagedServices applicationServices() {
  ManagedServices services;
  services.prepareStorage = [] { return StoragePreparation::ensureReady(); };
  services.initNetClient = [] { return NetClient::instance().asyncInit(); };
  services.installGeoData = [](bool fresh) { return GeoDataService::instance().ensureInstalled(fresh); };
  services.ensureRuntime = []() -> QCoro::Task<void> {
    const ConnectionPlatformRequirements requirements;
    co_await requirements.ensureRuntime();
  };
  services.initCoordinator = [] {
    return ConnectionCoordinator::instance().initialize(
        [] { return AppHostApi::instance().requestPlatformPermission(); });
  };
  services.activateAutomation = []() -> QCoro::Task<void> {
    AndroidAutomationService automation;
    co_await automation.activate();
  };
  services.initTray = [] { tray().init(); };
  services.handleServicesReady = [] { return decideAfterStart(); };
  services.startBackgroundTasks = [] {
    backgroundTasks().init(ConnectionCoordinator::instance().view().phase == ConnectionPhase::connected);
  };
  services.startAutomaticPing = [] { PingService::instance().startAutomatic(); };
  services.stopAutomaticPing = [] { PingService::instance().stopAutomatic(); };
  services.disposeTray = [] { tray().dispose(); };
  services.disposeBackgroundTasks = [] { backgroundTasks().dispose(); };
  return services;
}

}  // namespace tovik
