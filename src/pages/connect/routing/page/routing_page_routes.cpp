/*
 * Registers the builder that creates the routing page, then the custom routing routes it leads to.
 */
#include "pages/connect/routing/page/routing_page_routes.h"

#include "core/db/app_database.h"
#include "pages/connect/routing/custom/custom_routing_routes.h"
#include "pages/connect/routing/page/routing_page.h"

namespace tovik {

void registerRoutingPageRoutes(AppRouteList& routes, const PageServices& services) {
  const ServiceGetter<AppDatabase> database = services.database;
  const ServiceGetter<ConnectionCoordinator> coordinator = services.coordinator;
  // The getters are captured by value and called only when a page is built, so registering touches
  // neither database nor coordinator.
  routes.setBuilder(AppPageDestination::routing, [database, coordinator](const RouteState& state) -> QWidget* {
    return new RoutingPage(database(), coordinator(), {}, state.parent);
  });
  registerCustomRoutingRoutes(routes, services);
}

}  // namespace tovik
