/*
 * Connects the screens to the application's services in two steps. The first wraps the service
 * owner in a set of getters, and the second passes that set to the screens' registration
 * functions, which add their routes to one list. Because the getters look a service up when
 * called, routes can be registered before the data services or the window's event bus exist.
 */
#include "main/app_routes.h"

#include "core/ffi/app_host_api.h"
#include "main/app_services.h"
#include "pages/advanced/config_editor/json_configuration_editor_routes.h"
#include "pages/advanced/config_viewer/config_file_viewer_routes.h"
#include "pages/advanced/tunnel/tunnel_page_routes.h"
#include "pages/advanced/xray/geodata/geo_data_routes.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "pages/advanced/xray/xray_page_routes.h"
#include "pages/connect/connect_page_routes.h"
#include "pages/connect/routing/page/routing_page_routes.h"
#include "pages/connect/routing/custom/rule/custom_rule_routes.h"
#include "pages/connect/routing/smart/smart_routing_routes.h"
#include "pages/advanced/advanced_root_routes.h"
#include "pages/servers/details/server_details_routes.h"
#include "pages/servers/editor/server_editor_routes.h"
#include "pages/servers/browser/servers_page_routes.h"
#include "pages/servers/import/servers_import_routes.h"
#include "pages/servers/order/manual_order_routes.h"
#include "pages/settings/settings_routes.h"
#include "pages/shared/share/share_page_routes.h"

namespace tovik {

// The getters hold a plain pointer to the owner, so the owner must outlive the returned object and
// its copies. Calling a getter too early is an error the owner reports: ping, for example, throws
// StateError until the data services are built, whereas creating the getter touches nothing.
PageServices pageServicesOf(AppServices& app, ServiceGetter<AppEventBus> bus) {
  PageServices services;
  AppServices* owner = &app;
  services.preferences = [owner]() -> PreferencesKey& { return owner->preferences(); };
  services.net = [owner]() -> NetClient& { return owner->net(); };
  services.window = [owner]() -> WindowService& { return owner->window(); };
  services.desktopStartup = [owner]() -> DesktopStartupPlatform& { return owner->desktopStartup(); };
  services.notifications = [owner]() -> NotificationService& { return owner->notifications(); };
  services.startup = [owner]() -> AppStartupService& { return owner->startup(); };
  services.linkIntake = [owner]() -> AppLinkIntake& { return owner->linkIntake(); };
  services.share = [owner]() -> ShareService& { return owner->share(); };
  services.updates = [owner]() -> AppUpdateService& { return owner->updates(); };
  // The host API is a process-wide instance and not a member of the owner, so this getter captures
  // nothing.
  services.hostApi = []() -> AppHostApi& { return AppHostApi::instance(); };
  // The bus belongs to the window, so its getter comes from the caller and is stored without being
  // called here.
  services.bus = std::move(bus);
  services.database = [owner]() -> AppDatabase& { return owner->database(); };
  services.routingData = [owner]() -> GeoDataService& { return owner->routingData(); };
  services.coordinator = [owner]() -> ConnectionCoordinator& { return owner->coordinator(); };
  services.transfer = [owner]() -> ConfigurationTransferService& { return owner->transfer(); };
  services.ping = [owner]() -> PingService& { return owner->ping(); };
  services.policyEditor = [owner]() -> PolicyEditorService& { return owner->policyEditor(); };
  services.subscriptions = [owner]() -> SubscriptionService& { return owner->subscriptions(); };
  services.localApi = [owner]() -> LocalApiService& { return owner->localApi(); };
  services.backup = [owner]() -> BackupService& { return owner->backup(); };
  services.dataUpdates = [owner]() -> DataUpdateService& { return owner->dataUpdates(); };
  services.dataCleanup = [owner]() -> AppDataCleanupService& { return owner->dataCleanup(); };
  services.backgroundTasks = [owner]() -> BackgroundTaskService& { return owner->backgroundTasks(); };
  services.tray = [owner]() -> TrayService& { return owner->tray(); };
  return services;
}

// The services are taken by reference, but what must last beyond this call has to copy them, as
// the runtime pane factory below does by capturing them by value. Copies are cheap in meaning:
// they hold getters that lead to the same services.
void registerAppRoutes(AppRouteList& routes, const PageServices& services) {
  // The advanced page's Xray tab and the Xray root page show the runtime page.
  registerAdvancedRootRoutes(routes, services,
                             [services](QWidget* parent) { return createXrayRuntimePane(services, parent); });
  registerTunnelPageRoutes(routes, services);
  registerSharePageRoutes(routes, services);
  registerJsonConfigurationEditorRoutes(routes, services);
  registerConnectPageRoutes(routes, services);
  registerXrayPageRoutes(routes, services);
  // The version reader is a coroutine and has no captures on purpose to keep: captures would live
  // in the lambda object, not in the coroutine frame, and could be gone when the coroutine resumes
  // after co_await. It asks for the host API instance when it runs, not at registration.
  registerSettingsRoutes(routes, services, []() -> QCoro::Task<QString> {
    co_return QString::fromStdString(co_await AppHostApi::instance().xrayVersion());
  });
  registerSmartRoutingRoutes(routes, services);
  registerServersImportRoutes(routes, services);
  registerServerEditorRoutes(routes, services);
  registerConfigFileViewerRoutes(routes);
  registerServerDetailsRoutes(routes, services);
  registerRoutingPageRoutes(routes, services);
  registerCustomRuleRoutes(routes, services);
  registerGeoDataRoutes(routes, services);
  registerManualOrderRoutes(routes, services);
  registerServersPageRoutes(routes, services);
}

}  // namespace tovik
