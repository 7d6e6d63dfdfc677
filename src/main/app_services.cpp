/*
 * Builds, hands out and takes down the application's long-lived services in two stages. The
 * constructor sets up the process services, from the bridge listener to the service manager, and
 * buildDataServices later adds those that work on the database. Services reach one another through
 * pointers, references and lambdas that read this object's members, so the build order follows the
 * dependencies and the destructor runs it backwards. Many are also published through a static
 * setInstance, which is cleared before the owner lets the service go.
 */
#include "main/app_services.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <chrono>

#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/db/app_database.h"
#include "core/db/geo_data_dao.h"
#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/desktop_window/window_service.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/network/net_client.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "core/tools/private_files.h"
#include "main/application_services.h"
#include "service/advanced/auto_update/auto_update_state.h"
#include "service/advanced/auto_update/background_task_service.h"
#include "service/advanced/auto_update/data_update_service.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/advanced/policy_editor/policy_editor_service.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/local_api_access.h"
#include "service/launch/quick_actions/short_cut_service.h"
#include "service/launch/startup/app_startup_service.h"
#include "pages/settings/backup/dialog_backup_folder_picker.h"
#include "service/launch/update/app_update_service.h"
#include "service/manager/service_manager.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "service/servers/subscription/coordinator_references.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/settings/backup/backup_service.h"
#include "service/settings/cleanup/app_data_cleanup_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/menu/tray/tray_service.h"
#include "service/shared/notification/notification_service.h"
#include "service/shared/ping/ping_service.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"
#include "service/shared/share/app_links/app_link_intake.h"
#include "service/shared/share/app_links/app_link_source.h"
#include "service/shared/share/share_service/share_service.h"

namespace tovik {

namespace {

// Turns an access before the second stage into a StateError that names the service, such as "The
// ping service is not set up yet", instead of a null dereference.
template <class T>
T& built(const std::unique_ptr<T>& service, const char* what) {
  if (!service) throw StateError(std::string(what) + " is not set up yet");
  return *service;
}

}  // namespace

// Builds the process services and leaves the data services null until buildDataServices runs. Each
// service is published right after it is created, so the ones built later can already find it.
AppServices::AppServices(AppServicesOptions options) {
  // Everything the application writes from here on is its user's alone, whatever umask the user
  // runs with; what an earlier version left open to other accounts is narrowed.
  keepNewFilesPrivate();
  const QString preferencesFile = options.preferencesFile.value_or(PreferenceStore::defaultFilePath());
  // The folder and file are narrowed before the preference store is created on them. A folder that
  // does not exist yet, as on a first start, is skipped.
  if (QFileInfo(preferencesFile).absoluteDir().exists()) makePrivateFolder(QFileInfo(preferencesFile).absolutePath());
  narrowToOwner(preferencesFile);
  // The listener comes first and goes last: the composition root holds a reference to it, and the
  // coordinator and the background tasks keep its raw pointer as their status source.
  bridgeListener_ = std::make_unique<AppBridgeListener>();
  AppBridgeListener::setInstance(bridgeListener_.get());
  desktopStartup_ = std::make_unique<DesktopStartupPlatform>();
  DesktopStartupPlatform::setInstance(desktopStartup_.get());
  preferences_ = std::make_unique<PreferencesKey>(std::make_shared<PreferenceStore>(preferencesFile));
  PreferencesKey::setInstance(preferences_.get());
  net_ = std::make_unique<NetClient>();
  NetClient::setInstance(net_.get());
  window_ = std::make_unique<WindowService>();
  WindowService::setInstance(window_.get());
  appleWidget_ = std::make_unique<AppleWidgetService>();
  AppleWidgetService::setInstance(appleWidget_.get());
  settingsMenu_ = std::make_unique<MacOSSettingsMenuService>();
  MacOSSettingsMenuService::setInstance(settingsMenu_.get());
  notifications_ = std::make_unique<NotificationService>();
  NotificationService::setInstance(notifications_.get());

  AppStartupService::Dependencies startup;
  // The dependency lambdas capture this object and read the member when called. They stay valid
  // because the startup service is released before the preferences and the desktop startup
  // platform.
  startup.preferences = [this]() -> PreferencesKey& { return *preferences_; };
  startup.desktopStartup = [this]() -> DesktopStartupPlatform& { return *desktopStartup_; };
  startup_ = std::make_shared<AppStartupService>(std::move(startup));
  AppStartupService::setInstance(startup_);
  // A shortcut can cancel the automatic connect at launch through the startup service, which
  // therefore has to exist before this one and outlast it.
  shortcuts_ = std::make_shared<ShortCutService>([this] { startup_->suppressConnectOnAppLaunch(); });
  ShortCutService::setInstance(shortcuts_);

  linkSource_ = std::make_unique<AppLinkSource>();
  AppLinkSource::setInstance(linkSource_.get());
  TovikLinkDispatcher::Dependencies links;
  // The permission is read from the preferences at each call, so a changed setting applies without
  // rebuilding the link intake.
  links.readAllowLinkControl = [this] { return preferences_->readAllowLinkControl(); };
  links.showMainWindow = [this] { return startup_->showMainWindow(); };
  links.suppressConnectOnAppLaunch = [this] { startup_->suppressConnectOnAppLaunch(); };
  // The intake works on the link source by reference and the share service below works on the
  // intake, which fixes the order source, intake, share, and the reverse at teardown.
  linkIntake_ = std::make_shared<AppLinkIntake>(*linkSource_, std::move(links));
  AppLinkIntake::setInstance(linkIntake_);
  share_ = std::make_unique<ShareService>(*linkIntake_);
  ShareService::setInstance(share_.get());

  AppUpdateService::Dependencies update;
  update.preferences = [this]() -> PreferencesKey& { return *preferences_; };
  update.fetchFeed = [this] { return net_->getJson(); };
  updates_ = std::make_shared<AppUpdateService>(std::move(update));
  AppUpdateService::setInstance(updates_);

  // A caller may pass its own messenger, which is used by reference and not owned here; a null
  // pointer selects the default one.
  BinaryMessenger& messenger = options.messenger ? *options.messenger : BinaryMessenger::defaultMessenger();
  // The root takes over the platform parts and locations, which are moved out of the options and
  // must not be read from them afterwards.
  root_ = std::make_unique<CompositionRoot>(std::move(options.platform), *bridgeListener_, messenger, *desktopStartup_,
                                            std::move(options.locations));
  // This hands out the owner while its constructor is still running. All process services but the
  // manager itself exist by now, while the accessors of the data services would still throw.
  manager_ = std::make_unique<ServiceManager>(applicationServices(*this));
  ServiceManager::setInstance(manager_.get());
}

// Runs the second stage on the root's database and routing data. A repeated call returns at once,
// because building again would replace objects that other services and pages still point to.
void AppServices::buildDataServices() {
  if (dataServicesBuilt()) return;
  AppDatabase& db = root_->database();
  // Lambdas below capture these two local references by reference. That reaches the objects owned
  // by the root, not this function's locals, so the lambdas work after the function returns, for
  // as long as the root lives.
  GeoDataService& routing = root_->routingData();

  ConnectionCoordinator::Dependencies connection;
  connection.statusSource = bridgeListener_.get();
  // The coordinator is the first data service because the subscriptions, the policy editor and the
  // data clearing all use it.
  coordinator_ = std::make_unique<ConnectionCoordinator>(db, std::move(connection));
  ConnectionCoordinator::setInstance(coordinator_.get());

  transfer_ = std::make_unique<ConfigurationTransferService>(routing, db);

  PingService::Dependencies ping;
  ping.database = &db;
  ping.preferences = preferences_.get();
  ping_ = std::make_unique<PingService>(std::move(ping));
  PingService::setInstance(ping_.get());

  SubscriptionService::Dependencies subscriptions;
  subscriptions.database = &db;
  // Scheduling a latency test goes through the ping service built just above, so the ping service
  // must outlive the subscriptions.
  subscriptions.schedulePing = [this](std::int64_t id) { ping_->schedulePingSubscription(id); };
  subscriptions_ = std::make_unique<SubscriptionService>(std::move(subscriptions));
  // Gives the subscription service a reader over the coordinator, so the coordinator too has to be
  // destroyed after it.
  subscriptions_->setReferenceReader(coordinatorReferenceReader(*coordinator_));
  SubscriptionService::setInstance(subscriptions_.get());

  LocalApiService::Dependencies localApi;
  localApi.readSettings = [this] { return preferences_->readLocalApi(); };
  localApi.saveSettings = [this](Json settings) { return preferences_->saveLocalApi(std::move(settings)); };
  localApi_ = std::make_unique<LocalApiService>(std::move(localApi));
  LocalApiService::setInstance(localApi_.get());
  // Connection preparation keeps its ports off the local API's port.
  LocalApiAccess::install(localApi_->access());

  // The policy pages save through this one service, which outlives them (and their saves).
  PolicyEditorOptions policy;
  // The port is asked for at each call, so the editor sees the local API's present value and not
  // the one from start-up. The editor is released before the local API for this reason.
  policy.reservedPort = [this] { return localApi_->reservedPort(); };
  policyEditor_ = std::make_unique<PolicyEditorService>(db, *coordinator_, std::move(policy));

  BackupService::Dependencies backup;
  // The window's folder dialog chooses the backup folder.
  backup.storage = std::make_shared<PlatformBackupStorage>(makeDialogBackupFolderPicker());
  backup.preferences = preferences_.get();
  backup.database = &db;
  backup.geoData = &routing;
  backup_ = std::make_unique<BackupService>(std::move(backup));
  BackupService::setInstance(backup_.get());

  DataUpdateService::Dependencies updates;
  updates.downloading = [] {
    // The event bus comes with the window and may not exist yet; without one, nothing counts as
    // downloading.
    const AppEventBus* bus = AppEventBus::instance();
    return bus != nullptr && bus->state().downloading;
  };
  // The scheduler gets functions in place of the services themselves: default rows come from the
  // routing data, custom rows from a fresh DAO over the database.
  updates.publishedDefaultRows = [&routing] { return routing.systemSources(); };
  updates.customRows = [&db] { return GeoDataDao(db).allRows(); };
  updates.updateDefaults = [&routing] { return routing.updateDefaults(); };
  updates.updateCustom = [&routing](GeoDataData row) { return routing.updateCustom(std::move(row)); };
  // Translates the stored auto-update state into a schedule at the time of each refresh, turning
  // the chosen interval into hours. The cancellation signal is passed on so that a running refresh
  // can be stopped.
  updates.refreshOutdatedSubscriptions = [this](AutoUpdateState state, CancellationSignal cancel) {
    SubscriptionUpdateSchedule schedule;
    schedule.enabled = state.subscriptionEnabled;
    schedule.defaultIntervalHours = autoUpdateIntervalHours(state.subscriptionInterval);
    return subscriptions_->refreshOutdatedSubscription(schedule, std::move(cancel));
  };
  dataUpdates_ = std::make_unique<DataUpdateService>(std::move(updates));

  // Data clearing touches nearly all the other data services, so it is built after them and keeps
  // raw pointers to several. They must not be replaced while it exists.
  AppDataCleanupService::Dependencies cleanup;
  cleanup.coordinator = coordinator_.get();
  cleanup.geoData = &routing;
  cleanup.database = &db;
  cleanup.preferences = preferences_.get();
  cleanup.eventBus = [] { return AppEventBus::instance(); };
  cleanup.localApi = localApi_.get();
  cleanup.backup = backup_.get();
  cleanup.subscriptions = subscriptions_.get();
  cleanup.ping = ping_.get();
  cleanup.dataUpdates = [this] { return dataUpdates_.get(); };
  cleanup.pauseGroups = [] { return ManualServerGroupService::pauseForDataClear(); };
  cleanup.resumeGroups = [] { ManualServerGroupService::resumeAfterDataClear(); };
  cleanup.unregisterLaunchAtLogin = [this] { return startup_->unregisterForDataCleanup(); };
  cleanup.vpnDataDir = [] { return AppHostApi::instance().tunFilesDir(); };
  dataCleanup_ = std::make_unique<AppDataCleanupService>(std::move(cleanup));
  AppDataCleanupService::setInstance(dataCleanup_.get());
  // Restores run with every producer of data paused, as data clearing does.
  dataCleanup_->attachRestores(*backup_);

  BackgroundTaskService::Dependencies background;
  // The scheduler is held by raw pointer and the backup check by a lambda on this object, so the
  // background tasks are the first of the three to be destroyed.
  background.dataUpdates = dataUpdates_.get();
  background.statusSource = bridgeListener_.get();
  background.backupCheck = [this] { return backup_->checkAutomatic(); };
  backgroundTasks_ = std::make_unique<BackgroundTaskService>(std::move(background));

  // The tray receives the whole owner and is built last, when the accessors of the other data
  // services no longer throw.
  tray_ = makeApplicationTray(*this);
  TrayService::setInstance(tray_);
}

// Also correct when the second stage never ran: the ping and tray steps are guarded, and resetting
// a null pointer does nothing.
AppServices::~AppServices() {
  // A latency test still running (the start-up's) ends at its next wait; its last steps run on
  // the ping service, which therefore stays until they are done (bounded: a step is a database
  // read or the end of a cancelled batch).
  if (ping_) {
    ping_->close();
    // Events are processed in passes of up to 20 ms, since the test's last steps may need the
    // event loop to finish. After about 10 seconds teardown goes on regardless, with a warning.
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!ping_->idle() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!ping_->idle()) qWarning().noquote() << "A latency test was still running when the services went down";
  }
  // The data services, the last built first.
  if (tray_) tray_->dispose();
  TrayService::setInstance(nullptr);
  tray_.reset();
  backgroundTasks_.reset();
  AppDataCleanupService::setInstance(nullptr);
  dataCleanup_.reset();
  dataUpdates_.reset();
  BackupService::setInstance(nullptr);
  backup_.reset();
  policyEditor_.reset();
  // Withdraws the local API's access from connection preparation before the service behind it is
  // destroyed.
  LocalApiAccess::install(std::nullopt);
  LocalApiService::setInstance(nullptr);
  localApi_.reset();
  SubscriptionService::setInstance(nullptr);
  subscriptions_.reset();
  PingService::setInstance(nullptr);
  ping_.reset();
  transfer_.reset();
  ConnectionCoordinator::setInstance(nullptr);
  coordinator_.reset();

  // The process services and the root's platform parts and storage.
  ServiceManager::setInstance(nullptr);
  manager_.reset();
  // The root owns the database and routing data that the data services refer to, so it may go only
  // once all of them are gone.
  root_.reset();
  AppUpdateService::setInstance(nullptr);
  updates_.reset();
  ShareService::setInstance(nullptr);
  share_.reset();
  AppLinkIntake::setInstance(nullptr);
  linkIntake_.reset();
  AppLinkSource::setInstance(nullptr);
  linkSource_.reset();
  ShortCutService::setInstance(nullptr);
  shortcuts_.reset();
  AppStartupService::setInstance(nullptr);
  startup_.reset();
  NotificationService::setInstance(nullptr);
  notifications_.reset();
  MacOSSettingsMenuService::setInstance(nullptr);
  settingsMenu_.reset();
  AppleWidgetService::setInstance(nullptr);
  appleWidget_.reset();
  WindowService::setInstance(nullptr);
  window_.reset();
  NetClient::setInstance(nullptr);
  net_.reset();
  PreferencesKey::setInstance(nullptr);
  preferences_.reset();
  DesktopStartupPlatform::setInstance(nullptr);
  desktopStartup_.reset();
  AppBridgeListener::setInstance(nullptr);
  bridgeListener_.reset();
}

// These two ask the root directly and need no check here, so they can be called before the second
// stage, which itself starts from the same root calls.
AppDatabase& AppServices::database() { return root_->database(); }
GeoDataService& AppServices::routingData() { return root_->routingData(); }
ConnectionCoordinator& AppServices::coordinator() { return built(coordinator_, "The connection coordinator"); }
ConfigurationTransferService& AppServices::transfer() { return built(transfer_, "The configuration transfer service"); }
PingService& AppServices::ping() { return built(ping_, "The ping service"); }
SubscriptionService& AppServices::subscriptions() { return built(subscriptions_, "The subscription service"); }
LocalApiService& AppServices::localApi() { return built(localApi_, "The local API service"); }
PolicyEditorService& AppServices::policyEditor() { return built(policyEditor_, "The policy editor service"); }
BackupService& AppServices::backup() { return built(backup_, "The backup service"); }
DataUpdateService& AppServices::dataUpdates() { return built(dataUpdates_, "The data-update scheduler"); }
AppDataCleanupService& AppServices::dataCleanup() { return built(dataCleanup_, "The data clearing service"); }
BackgroundTaskService& AppServices::backgroundTasks() { return built(backgroundTasks_, "The background tasks"); }

// The helper above accepts only a unique_ptr, so the tray makes the same null check itself.
TrayService& AppServices::tray() {
  if (!tray_) throw StateError("The tray service is not set up yet");
  return *tray_;
}

}  // namespace tovik
