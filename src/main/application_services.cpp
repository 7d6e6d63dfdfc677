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
#include "core/desktop_window/window_service.h"
#include "main/composition_root.h"
#include "service/advanced/auto_update/auto_update_state.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/launch/quick_actions/short_cut_service.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/launch/update/app_update_service.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/settings/backup/backup_service.h"
#include "service/shared/notification/notification_service.h"
#include "service/shared/share/app_links/app_link_intake.h"

namespace tovik {

namespace {

// The tray's question about a subscription's format, as the subscription service asks it.
SubscriptionService::ConfirmOrdinary askByName(TrayService::Confirm confirm) {
  if (!confirm) return {};
  return [confirm = std::move(confirm)](SubscriptionData row) { return confirm(row.name); };
}

// The tray over the coordinator, the subscription and routing-data services, the database,
// the notifications and the window.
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
  deps.refreshAllSubscriptions = [](TrayService::Confirm confirm) -> QCoro::Task<QString> {
    const SubscriptionService::RefreshResults results =
        co_await SubscriptionService::instance().refreshAll(askByName(std::move(confirm)));
    const std::unique_ptr<AppLocalizations> l10n = appLocalizationsNoContext();
    QString message = subscriptionRefreshMessage(*l10n, results);
    co_return message;
  };
  deps.refreshSubscription = [](SubscriptionData row, TrayService::Confirm confirm) -> QCoro::Task<QString> {
    SubscriptionRefreshResult result =
        co_await SubscriptionService::instance().refreshSubscriptionResult(row, askByName(std::move(confirm)));
    const SubscriptionService::RefreshResults results{{std::move(row), std::move(result)}};
    const std::unique_ptr<AppLocalizations> l10n = appLocalizationsNoContext();
    QString message = subscriptionRefreshMessage(*l10n, results);
    co_return message;
  };
  deps.updateAllGeoData = [] { return GeoDataService::instance().updateAll(); };
  deps.updateDefaultGeoData = [] { return GeoDataService::instance().updateDefaults(); };
  deps.updateCustomGeoData = [](GeoDataData row) { return GeoDataService::instance().updateCustom(std::move(row)); };
  deps.notify = [](QString text) { return NotificationService::instance().pushNotification(std::move(text)); };
  deps.showWindow = [] { return AppStartupService::instance().showMainWindow(); };
  deps.showAndFocus = [] { return WindowService::instance().showAndFocus(); };
  deps.requestExit = [] { QCoreApplication::quit(); };
  auto tray = std::make_shared<TrayService>(std::move(deps));
  QObject::connect(&ConnectionCoordinator::instance(), &ConnectionCoordinator::viewChanged, tray.get(),
                   [tray = tray.get()] { tray->connectionChanged(); });
  return tray;
}

}  // namespace

TrayService& applicationTray() {
  static const bool created = [] {
    TrayService::setInstance(makeTrayService());
    return true;
  }();
  (void)created;
  return TrayService::instance();
}

namespace {

TrayService& tray() { return applicationTray(); }

// The data-update scheduler over the subscription and routing-data services.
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
    deps.refreshOutdatedSubscriptions = [](AutoUpdateState state, std::function<bool()> cancelled) {
      SubscriptionUpdateSchedule schedule;
      schedule.enabled = state.subscriptionEnabled;
      schedule.defaultIntervalHours = autoUpdateIntervalHours(state.subscriptionInterval);
      return SubscriptionService::instance().refreshOutdatedSubscription(schedule, std::move(cancelled));
    };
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
    AppDataCleanupService::instance().attachRestores(BackupService::instance());
    deps.statusSource = &AppBridgeListener::instance();
    deps.backupCheck = [] { return BackupService::instance().checkAutomatic(); };
    return deps;
  }());
  return service;
}

// The start-up decision with the start-up service's flags.
QCoro::Task<void> decideAfterStart() {
  ServicesReadyDecision decision;
  decision.markHandled = [] { return AppStartupService::instance().beginServicesReady(); };
  decision.connectOnLaunch = [] { return AppStartupService::instance().connectOnLaunch(); };
  decision.connectSuppressed = [] { return AppStartupService::instance().connectSuppressed(); };
  decision.refreshTray = [] { return tray().refreshTrayManager(); };
  decision.currentView = [] { return ConnectionCoordinator::instance().view(); };
  decision.connect = [] { return ConnectionCoordinator::instance().connect(); };
  decision.showMainWindow = [] { return AppStartupService::instance().showMainWindow(); };
  co_await handleServicesReady(std::move(decision));
}

// Stops with nobody waiting: the manager's stop steps are synchronous.
QCoro::Task<void> stopLocalApiQuietly() {
  try {
    co_await LocalApiService::instance().stop();
  } catch (...) {
    qWarning().noquote() << "LocalApiService stop error";
  }
}

}  // namespace

ManagedServices applicationServices(CompositionRoot& root) {
  ManagedServices services;
  services.activateWidgets = []() -> QCoro::Task<void> {
    AppleWidgetService::instance().activate();
    co_return;
  };
  // The composition root owns the database and the routing data; a retry resumes it.
  services.prepareStorage = [&root]() -> QCoro::Task<bool> {
    const bool created = co_await root.prepareStorage();
    qInfo().noquote() << "Tovik data directory:" << AppHostApi::instance().tunFilesDir()
                      << (created ? "(database created)" : "(database opened)");
    co_return created;
  };
  services.initNetClient = [] { return NetClient::instance().asyncInit(); };
  services.installGeoData = [&root](bool fresh) { return root.installRoutingData(fresh); };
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
  services.initNotifications = [] { return NotificationService::instance().asyncInit(); };
  services.initTray = [] { tray().init(); };
  services.initWindow = [] { return WindowService::instance().asyncInit(PreferencesKey::instance()); };
  services.initLinks = [] { return AppLinkIntake::instance().init(); };
  services.handleServicesReady = [] { return decideAfterStart(); };
  services.startBackgroundTasks = [] {
    backgroundTasks().init(ConnectionCoordinator::instance().view().phase == ConnectionPhase::connected);
  };
  services.startLocalApi = [] { return LocalApiService::instance().start(); };
  services.startAutomaticPing = [] { PingService::instance().startAutomatic(); };
  services.checkUpdate = [] { return AppUpdateService::instance().runAutomaticCheck(); };
  services.showMainWindow = [] { return AppStartupService::instance().showMainWindow(); };
  services.stopLocalApi = [] { stopLocalApiQuietly(); };
  services.stopAutomaticPing = [] { PingService::instance().stopAutomatic(); };
  services.disposeTray = [] { tray().dispose(); };
  services.disposeLinks = [] { AppLinkIntake::instance().dispose(); };
  services.detachQuickActions = [] { ShortCutService::instance().dispose(); };
  services.disposeWindow = [] { WindowService::instance().dispose(); };
  services.disposeBackgroundTasks = [] { backgroundTasks().dispose(); };
  return services;
}

}  // namespace tovik
