/*
 * Ties the service manager's steps and the tray to the real services. Filling the step table runs
 * no step: each closure looks up its service in AppServices when it is called, because the data
 * services do not exist until the installGeoData step has built them. Start steps that reach the
 * coordinator, tray, ping, background tasks or local API therefore have to come after it, while
 * the stop steps for these check first. The tray is wired with closures too, but over data
 * services that must already be built.
 */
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
#include "main/app_services.h"
#include "main/idle_memory_release.h"
#include "main/composition_root.h"
#include "core/errors/failure_details.h"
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
  // An empty question stays empty. Wrapped in the lambda below it would look set to the
  // subscription service and fail only when asked.
  if (!confirm) return {};
  return [confirm = std::move(confirm)](SubscriptionData row) { return confirm(row.name); };
}

// The tray over the coordinator, the subscription and routing-data services, the database,
// the notifications and the window.
std::shared_ptr<TrayService> makeTray(AppServices& app) {
  // These four are looked up now and not when the closures run, so they must be available before
  // the tray is made. The closures keep the references, so the tray must not be used after any of
  // them is gone.
  ConnectionCoordinator& coordinator = app.coordinator();
  SubscriptionService& subscriptions = app.subscriptions();
  GeoDataService& routing = app.routingData();
  AppDatabase& db = app.database();
  TrayService::Dependencies deps;
  deps.makePlatform = [] { return std::make_unique<QtTrayPlatform>(); };
  deps.database = &db;
  // The bus and the texts are fetched on each call, so the tray uses whatever is current then and
  // holds on to neither.
  deps.eventBus = [] { return AppEventBus::instance(); };
  deps.localizations = [] { return appLocalizationsNoContext(); };
  deps.view = [&coordinator] { return coordinator.view(); };
  deps.connect = [&coordinator] { return coordinator.connect(); };
  deps.disconnect = [&coordinator] { return coordinator.disconnect(); };
  deps.reconnect = [&coordinator]() -> QCoro::Task<void> {
    // Reconnecting applies the coordinator's own current configuration again with `connect` set,
    // in one apply() call instead of a disconnect followed by a connect.
    ConnectionConfiguration configuration = co_await coordinator.configuration();
    ConnectionApplyOptions options;
    options.connect = true;
    co_await coordinator.apply(std::move(configuration), std::move(options));
  };
  deps.canChooseTrafficMode = [&coordinator, &db]() -> QCoro::Task<bool> {
    const ConnectionConfiguration configuration = co_await coordinator.configuration();
    // An expert connection rules the choice out before the database is asked. Otherwise the
    // provider's configuration decides: expert gives false, not expert with a provider
    // configuration gives false, and not expert without one gives true.
    if (configuration.connection.expert) co_return false;
    const bool provider = co_await OrdinaryPlanService::usesProviderConfiguration(db, configuration.connection,
                                                                                  coordinator.view().runtime);
    co_return !provider;
  };
  deps.refreshAllSubscriptions = [&subscriptions](TrayService::Confirm confirm) -> QCoro::Task<QString> {
    const SubscriptionService::RefreshResults results =
        co_await subscriptions.refreshAll(askByName(std::move(confirm)));
    const std::unique_ptr<AppLocalizations> l10n = appLocalizationsNoContext();
    QString message = subscriptionRefreshMessage(*l10n, results);
    co_return message;
  };
  deps.refreshSubscription = [&subscriptions](SubscriptionData row,
                                              TrayService::Confirm confirm) -> QCoro::Task<QString> {
    // `row` is passed on without a move because the result list below still needs it; only there
    // is it moved.
    SubscriptionRefreshResult result =
        co_await subscriptions.refreshSubscriptionResult(row, askByName(std::move(confirm)));
    // One refresh is reported as a list with a single pair, so it goes through the same message
    // function as a refresh of all subscriptions.
    const SubscriptionService::RefreshResults results{{std::move(row), std::move(result)}};
    const std::unique_ptr<AppLocalizations> l10n = appLocalizationsNoContext();
    QString message = subscriptionRefreshMessage(*l10n, results);
    co_return message;
  };
  deps.updateAllGeoData = [&routing] { return routing.updateAll(); };
  deps.updateDefaultGeoData = [&routing] { return routing.updateDefaults(); };
  deps.updateCustomGeoData = [&routing](GeoDataData row) { return routing.updateCustom(std::move(row)); };
  deps.notify = [&notifications = app.notifications()](QString text) {
    return notifications.pushNotification(std::move(text));
  };
  deps.showWindow = [&startup = app.startup()] { return startup.showMainWindow(); };
  deps.showAndFocus = [&window = app.window()] { return window.showAndFocus(); };
  deps.requestExit = [] { QCoreApplication::quit(); };
  auto tray = std::make_shared<TrayService>(std::move(deps));
  // The closure holds a plain pointer: a shared one would be stored in the coordinator's
  // connection and keep the tray alive through it. With the tray as context object, Qt drops the
  // connection when the tray is destroyed, so the pointer is not used after that.
  QObject::connect(&coordinator, &ConnectionCoordinator::viewChanged, tray.get(),
                   [tray = tray.get()] { tray->connectionChanged(); });
  return tray;
}

// The start-up decision with the start-up service's flags.
QCoro::Task<void> decideAfterStart(AppServices& app) {
  AppStartupService& startup = app.startup();
  ServicesReadyDecision decision;
  // The flags and the view are handed over as calls and not as values, so the decision sees their
  // state at the moment it asks, which can differ from the state on entry here.
  decision.markHandled = [&startup] { return startup.beginServicesReady(); };
  decision.connectOnLaunch = [&startup] { return startup.connectOnLaunch(); };
  decision.connectSuppressed = [&startup] { return startup.connectSuppressed(); };
  decision.refreshTray = [&app] { return app.tray().refreshTrayManager(); };
  decision.currentView = [&app] { return app.coordinator().view(); };
  decision.connect = [&app] { return app.coordinator().connect(); };
  decision.showMainWindow = [&startup] { return startup.showMainWindow(); };
  co_await handleServicesReady(std::move(decision));
}

// Stops with nobody waiting: the manager's stop steps are synchronous.
QCoro::Task<void> stopLocalApiQuietly(LocalApiService& localApi) {
  // The caller drops the task, so an exception leaving this coroutine would reach nobody. It is
  // caught and logged here instead. The service must stay alive until stop() has finished.
  try {
    co_await localApi.stop();
  } catch (...) {
    qWarning().noquote() << "Local API stop failed:"
                         << QString::fromStdString(failureDetails(std::current_exception()));
  }
}

}  // namespace

std::shared_ptr<TrayService> makeApplicationTray(AppServices& services) { return makeTray(services); }

ManagedServices applicationServices(AppServices& app) {
  CompositionRoot& root = app.root();
  ManagedServices services;
  services.activateWidgets = [&app]() -> QCoro::Task<void> {
    // The call itself is synchronous; the co_return below turns the closure into a coroutine, so
    // that it can return the task the step asks for.
    app.appleWidget().activate();
    co_return;
  };
  // The composition root owns the database and the routing data; a retry resumes it.
  services.prepareStorage = [&root]() -> QCoro::Task<bool> {
    const bool created = co_await root.prepareStorage();
    // The folder can be logged only after the storage step, which sets the host API instance and
    // has it work out its folder.
    qInfo().noquote() << "Tovik data directory:" << AppHostApi::instance().tunFilesDir()
                      << (created ? "(database created)" : "(database opened)");
    co_return created;
  };
  services.initNetClient = [&app] { return app.net().asyncInit(); };
  // The data services need the opened database and the installed routing data.
  services.installGeoData = [&app, &root](bool fresh) -> QCoro::Task<void> {
    // If the installation throws, the data services are not built and the step can be run again.
    // Repeating it after a success is harmless too: the root returns at once when the routing data
    // is set up, and buildDataServices() does nothing the second time.
    co_await root.installRoutingData(fresh);
    app.buildDataServices();
  };
  services.ensureRuntime = [&root]() -> QCoro::Task<void> {
    // The Linux probe takes its paths and its capability check from the root's platform parts, so
    // this step looks at the same core and tunnel device the root was given.
    ConnectionPlatformRequirements::Dependencies checks;
    checks.linuxProbe.corePath = root.platform().linuxCorePath;
    checks.linuxProbe.tunDevicePath = root.platform().linuxTunDevicePath;
    checks.linuxProbe.hasNetworkCapabilities = root.platform().hasNetworkCapabilities;
    // A local of the coroutine, so it lives until the awaited check below is over.
    const ConnectionPlatformRequirements requirements(std::move(checks));
    co_await requirements.ensureRuntime();
  };
  services.initCoordinator = [&app] {
    // The permission request is passed as a function, which leaves it to the coordinator whether
    // and when the user is asked.
    return app.coordinator().initialize([] { return AppHostApi::instance().requestPlatformPermission(); });
  };
  services.activateAutomation = []() -> QCoro::Task<void> {
    AndroidAutomationService automation;
    co_await automation.activate();
  };
  // The bus's answer is not waited for: a notification asked for before it comes waits for it.
  services.initNotifications = [&app]() -> QCoro::Task<void> {
    app.notifications().beginInit();
    co_return;
  };
  services.initTray = [&app] { app.tray().init(); };
  services.initWindow = [&app] { return app.window().asyncInit(app.preferences()); };
  services.initLinks = [&app] { return app.linkIntake().init(); };
  services.handleServicesReady = [&app] { return decideAfterStart(app); };
  services.startBackgroundTasks = [&app] {
    // The phase is read when the step runs, not when the table is filled. Any phase other than
    // connected starts the tasks as not connected.
    app.backgroundTasks().init(app.coordinator().view().phase == ConnectionPhase::connected);
  };
  services.startLocalApi = [&app] { return app.localApi().start(); };
  // The start's test of every server reads them all last, then writes every result: what the
  // start freed goes back to the system once that read is over, and again after the writes.
  services.startAutomaticPing = [&app] {
    // The database is looked up on each call, so making this closure does not touch it.
    const auto release = [&app] { releaseStartMemory(app.database()); };
    app.ping().startAutomatic(release, release);
  };
  services.checkUpdate = [&app] { return app.updates().runAutomaticCheck(); };
  services.showMainWindow = [&app] { return app.startup().showMainWindow(); };
  // The stop steps run also after a start that ended before the data services were built.
  services.stopLocalApi = [&app] {
    // Without the check localApi() would throw a state error in the middle of stopping. The
    // returned task is dropped on purpose: a QCoro task runs on without its owner, and this one
    // handles its own failure.
    if (app.dataServicesBuilt()) stopLocalApiQuietly(app.localApi());
  };
  services.stopAutomaticPing = [&app] {
    if (app.dataServicesBuilt()) app.ping().stopAutomatic();
  };
  services.disposeTray = [&app] {
    // trayIfBuilt() gives null where tray() would throw, so a start that ended early has nothing
    // to dispose of here.
    if (TrayService* tray = app.trayIfBuilt()) tray->dispose();
  };
  // The links, the quick actions and the window belong to the process services, which exist from
  // construction, so these steps need no check.
  services.disposeLinks = [&app] { app.linkIntake().dispose(); };
  services.detachQuickActions = [&app] { app.shortcuts().dispose(); };
  services.disposeWindow = [&app] { app.window().dispose(); };
  services.disposeBackgroundTasks = [&app] {
    if (app.dataServicesBuilt()) app.backgroundTasks().dispose();
  };
  return services;
}

}  // namespace tovik
