/*
 * Registers the page factory of the custom routing destination, which builds an editor page each
 * time it is called.
 */
#include "pages/connect/routing/custom/custom_routing_routes.h"

#include "core/db/app_database.h"
#include "pages/connect/routing/custom/custom_routing_editor_page.h"

namespace tovik {

void registerCustomRoutingRoutes(AppRouteList& routes, const PageServices& services) {
  // The getters are copied into the factory, so it keeps no reference to services, and they are
  // only called when a page is built.
  const ServiceGetter<AppDatabase> database = services.database;
  const ServiceGetter<ConnectionCoordinator> coordinator = services.coordinator;
  const ServiceGetter<ConfigurationTransferService> transfer = services.transfer;
  routes.registerOptional<CustomRoutingParams>(
      AppPageDestination::customRouting,
      [database, coordinator, transfer](const std::optional<CustomRoutingParams>& params, QWidget* parent) -> QWidget* {
        // Missing parameters count as a new route.
        const std::optional<std::int64_t> id = params ? params->id : std::nullopt;
        return new CustomRoutingEditorPage(database(), coordinator(), transfer(), id, {}, parent);
      });
}

}  // namespace tovik
