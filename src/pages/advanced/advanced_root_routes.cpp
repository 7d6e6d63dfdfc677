#include "pages/advanced/advanced_root_routes.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/ffi/app_host_api.h"
#include "pages/advanced/tunnel/tunnel_page_routes.h"
#include "pages/main/app_language.h"
#include "pages/main/app_navigation.h"
#include "pages/routes/app_route_list.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

XrayRuntimeActions::Open opener(AppPageDestination destination) {
  return [destination](const QWidget* context) { return AppNavigation::pushScoped(context, destination); };
}

// Drops the pushed page's answer, because the lanProxy action returns a plain task; the await
// still makes it end when the push does.
QCoro::Task<void> openLanProxy(const QWidget* context) {
  co_await AppNavigation::pushScoped(context, AppPageDestination::lanProxy);
}

// The advanced page's holder over the application's database, coordinator and core library.
AdvancedControllerFactory advancedControllerFactory(const PageServices& services) {
  // The services are copied, and their getters run when the holder is made, not when the route is
  // registered.
  return [services] {
    AdvancedController::Dependencies dependencies;
    // The host API is optional: without its getter xrayVersion stays unset. With it, the getter is
    // called anew for each version request.
    if (const ServiceGetter<AppHostApi> host = services.hostApi) {
      dependencies.xrayVersion = [host] { return host().xrayVersion(); };
    }
    return std::make_unique<AdvancedController>(services.database(), services.coordinator(), std::move(dependencies));
  };
}

// A page with an app bar over a body that names the screen it will hold.
QWidget* rootPage(const QString& title, const QString& objectName, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(objectName);
  setKitRole(page, KitRole::page);
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new PageAppBar(title));
  auto* body = newKitLabel(title);
  body->setAlignment(Qt::AlignCenter);
  setTextStyle(body, TextToken::pageTitle);
  setColorRole(body, ColorRole::foreground);
  // The stretch of 1 gives the label the height left under the app bar, so the title is centred
  // there.
  column->addWidget(body, 1);
  return page;
}

}  // namespace

QCoro::Task<std::optional<bool>> openTunnelDetail(const QWidget* context, TunnelDestination destination,
                                                  PolicyEditorDraft draft) {
  const std::optional<QVariant> answer = co_await AppNavigation::pushScoped(
      context, tunnelDetailDestination(destination), TunnelDetailParams{std::move(draft)});
  std::optional<bool> result;
  // canConvert looks at the stored type. A page left without an answer, or with one that cannot
  // become a bool, yields an empty result, which callers can tell from a plain false.
  if (answer && answer->canConvert<bool>()) result = answer->toBool();
  co_return result;
}

XrayRuntimeActions xrayRuntimeActions() {
  XrayRuntimeActions actions;
  actions.routingData = opener(AppPageDestination::routingData);
  actions.autoUpdate = opener(AppPageDestination::autoUpdate);
  actions.ping = opener(AppPageDestination::ping);
  actions.configFileViewer = [](const QWidget* context, ConfigFileViewerParams params) {
    return AppNavigation::pushScoped(context, AppPageDestination::configFileViewer, params);
  };
  actions.xrayDiagnostics = opener(AppPageDestination::xrayDiagnostics);
  actions.xrayLogs = opener(AppPageDestination::xrayLogs);
  actions.localApi = opener(AppPageDestination::localApi);
  actions.lanProxy = openLanProxy;
  actions.serverDialing = opener(AppPageDestination::serverDialing);
  return actions;
}

void registerAdvancedRootRoutes(AppRouteList& list, const PageServices& services, XrayPaneFactory xrayPane) {
  // Tests whether the getters are set, without calling them.
  if (!services.database || !services.coordinator) {
    // The title is read inside the builder, so it is in the language in use when the page is
    // built, not when the route was registered.
    list.setBuilder(AppPageDestination::tunnel, [](const RouteState& state) {
      return rootPage(AppLanguage::instance().l10n().prototypeVpnTunnel(), QStringLiteral("tunnel-root"), state.parent);
    });
    // The runtime's name reads the same in every language.
    list.setBuilder(AppPageDestination::xray, [](const RouteState& state) {
      return rootPage(QStringLiteral("Xray"), QStringLiteral("xray-root"), state.parent);
    });
    list.setBuilder(AppPageDestination::advanced, [](const RouteState& state) {
      return rootPage(AppLanguage::instance().l10n().prototypeAdvanced(), QStringLiteral("advanced-root"),
                      state.parent);
    });
    return;
  }
  list.setBuilder(AppPageDestination::tunnel,
                  [services](const RouteState&) { return makeTunnelRootPage(policyEditorContextOf(services)); });
  list.setBuilder(AppPageDestination::xray, [xrayPane](const RouteState&) { return makeXrayRootPage(xrayPane); });
  list.setBuilder(AppPageDestination::advanced, [services, xrayPane](const RouteState& state) -> QWidget* {
    return new AdvancedPage(policyEditorContextOf(services), xrayPane, advancedControllerFactory(services),
                            state.parent);
  });
}

}  // namespace tovik
