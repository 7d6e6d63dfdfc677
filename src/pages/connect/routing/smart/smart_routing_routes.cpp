/*
 * Registers the editor's page builder and the routes of the two pickers it opens, giving each the
 * getters for the services it needs.
 */
#include "pages/connect/routing/smart/smart_routing_routes.h"

#include "core/db/app_database.h"
#include "pages/connect/routing/direct_regions/direct_regions_routes.h"
#include "pages/connect/routing/exit_picker/server_exit_picker_routes.h"
#include "pages/connect/routing/smart/smart_routing_editor_page.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

void registerSmartRoutingRoutes(AppRouteList& routes, const PageServices& services) {
  const ServiceGetter<AppDatabase> database = services.database;
  const ServiceGetter<ConnectionCoordinator> coordinator = services.coordinator;
  // The getters are captured by value and called only when the page is built, so the builder does
  // not depend on services staying alive.
  routes.setBuilder(AppPageDestination::smartRouting, [database, coordinator](const RouteState& state) -> QWidget* {
    return new SmartRoutingEditorPage(database(), coordinator(), {}, state.parent);
  });
  registerDirectRegionsRoutes(routes, [database]() -> SqlExecutor& { return database(); });
  ServerExitPickerServices picker;
  picker.database = database;
  picker.coordinator = coordinator;
  const ServiceGetter<AppEventBus> bus = services.bus;
  // Without a bus getter picker.bus stays unset; otherwise the reference is turned into the
  // pointer the picker expects.
  if (bus) picker.bus = [bus]() -> AppEventBus* { return &bus(); };
  registerServerExitPickerRoutes(routes, picker);
}

}  // namespace tovik
