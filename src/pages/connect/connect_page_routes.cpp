#include "pages/connect/connect_page_routes.h"

#include "pages/connect/connect_page.h"

namespace tovik {

void registerConnectPageRoutes(AppRouteList& routes, const PageServices& services) {
  routes.setBuilder(AppPageDestination::connect, [services](const RouteState&) -> QWidget* {
    ConnectPageServices page;
    page.database = &services.database();
    page.coordinator = &services.coordinator();
    page.preferences = &services.preferences();
    if (services.bus) page.bus = &services.bus();
    if (services.subscriptions) page.subscriptions = &services.subscriptions();
    if (services.ping) page.ping = &services.ping();
    return new ConnectPage(std::move(page));
  });
}

}  // namespace tovik
