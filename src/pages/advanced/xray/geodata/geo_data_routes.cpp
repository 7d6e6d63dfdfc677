/*
 * Registers a builder for each of the three routing-data destinations. Each builder makes a new
 * page on the shared routing-data service, with the event bus or null, under the parent the router
 * passes in.
 */
#include "pages/advanced/xray/geodata/geo_data_routes.h"

#include "pages/advanced/xray/geodata/geo_data_add_page.h"
#include "pages/advanced/xray/geodata/geo_data_file_page.h"
#include "pages/advanced/xray/geodata/geo_data_page.h"

namespace tovik {

namespace {

// The window's event bus when the application has one (the button spinners follow it).
AppEventBus* busOf(const PageServices& services) { return services.bus ? &services.bus() : nullptr; }

}  // namespace

void registerGeoDataRoutes(AppRouteList& routes, const PageServices& services) {
  using D = AppPageDestination;
  // The builders capture a copy of services, so they do not depend on the caller's object; the bus
  // is looked up when a page is built, not at registration.
  routes.setBuilder(D::routingData, [services](const RouteState& state) -> QWidget* {
    return new GeoDataPage(services.routingData(), busOf(services), state.parent);
  });
  routes.registerRequired<RoutingDataFileParams>(
      D::routingDataFile, [services](const RoutingDataFileParams& params, QWidget* parent) -> QWidget* {
        return new GeoDataFilePage(services.routingData(), busOf(services), params, {}, parent);
      });
  routes.setBuilder(D::routingDataAdd, [services](const RouteState& state) -> QWidget* {
    return new GeoDataAddPage(services.routingData(), busOf(services), state.parent);
  });
}

}  // namespace tovik
