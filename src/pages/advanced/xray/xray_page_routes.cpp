/*
 * Connects each destination below the Xray hub to a function that creates its page. Registration
 * only stores these functions; a page is created when its builder runs, from the services captured
 * here and the parent given at that moment. Pages that open a log or configuration file receive
 * the opening function as a callback, so navigation stays in this one place.
 */
#include "pages/advanced/xray/xray_page_routes.h"

#include "core/db/app_database.h"
#include "pages/advanced/tunnel/tunnel_page_routes.h"
#include "pages/advanced/xray/auto_update/auto_update_page.h"
#include "pages/advanced/xray/diagnostics/xray_diagnostics_page.h"
#include "pages/advanced/xray/dialing/dialing_pages.h"
#include "pages/advanced/xray/local_api/local_api_page.h"
#include "pages/advanced/xray/logs/log_file_viewer_page.h"
#include "pages/advanced/xray/logs/xray_log_settings_page.h"
#include "pages/advanced/xray/ping/ping_page.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "pages/main/app_navigation.h"
#include "service/advanced/local_api/local_api_service.h"

namespace tovik {

namespace {

// The parameters are taken by value, so the coroutine's frame holds its own copy and nothing
// depends on the caller's object while the pushed page is awaited.
QCoro::Task<void> openLogFile(const QWidget* context, LogFileViewerParams params) {
  co_await AppNavigation::pushScoped(context, AppPageDestination::logFile, std::move(params));
}

QCoro::Task<void> openConfigFile(const QWidget* context, ConfigFileViewerParams params) {
  co_await AppNavigation::pushScoped(context, AppPageDestination::configFileViewer, std::move(params));
}

}  // namespace

void registerXrayPageRoutes(AppRouteList& routes, const PageServices& services) {
  using D = AppPageDestination;
  // Services are captured by copy because the builder can run after this function has returned,
  // when a captured reference might dangle.
  routes.setBuilder(D::xrayDiagnostics, [services](const RouteState& state) -> QWidget* {
    XrayDiagnosticsActions actions;
    actions.openLog = openLogFile;
    actions.openConfig = openConfigFile;
    // The two ways out to servers and connect switch to a primary root, whereas the file viewers
    // are pushed from the page's context.
    actions.goServers = [](const QWidget* context) {
      AppNavigation::goPrimaryRoot(context, AppPrimaryDestination::servers);
    };
    actions.goConnect = [](const QWidget* context) {
      AppNavigation::goPrimaryRoot(context, AppPrimaryDestination::connect);
    };
    return new XrayDiagnosticsPage(xrayRuntimeServices(services), actions, state.parent);
  });
  routes.setBuilder(D::xrayLogs, [services](const RouteState& state) -> QWidget* {
    return new XrayLogSettingsPage(xrayRuntimeServices(services), openLogFile, state.parent);
  });
  // This route is registered with a parameter type: its builder gets the log file's parameters and
  // the parent directly, not a RouteState.
  routes.registerRequired<LogFileViewerParams>(
      D::logFile, [services](const LogFileViewerParams& params, QWidget* parent) -> QWidget* {
        return new LogFileViewerPage(services.coordinator(), params, {}, parent);
      });
  routes.setBuilder(D::serverDialing, [services](const RouteState& state) -> QWidget* {
    return new ServerDialingPage(policyEditorContextOf(services), state.parent);
  });
  routes.setBuilder(D::lanProxy, [services](const RouteState& state) -> QWidget* {
    return new LanProxyPage(policyEditorContextOf(services), state.parent);
  });
  routes.setBuilder(D::localApi, [services](const RouteState& state) -> QWidget* {
    return new LocalApiPage(services.localApi(), {}, state.parent);
  });
  routes.setBuilder(D::autoUpdate, [services](const RouteState& state) -> QWidget* {
    return new AutoUpdatePage(services.preferences(), state.parent);
  });
  routes.setBuilder(D::ping, [services](const RouteState& state) -> QWidget* {
    return new PingPage(services.preferences(), services.bus(), state.parent);
  });
}

}  // namespace tovik
