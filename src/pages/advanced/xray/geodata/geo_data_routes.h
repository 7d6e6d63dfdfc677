#pragma once

// The routes of the routing-data pages: the list, one file's page (its row id as extra) and the
// add page (closed with true after a source was added).

#include <variant>

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/routes/page_services.h"

namespace tovik {

inline PageRoute<std::monostate> geoDataRoute() { return pageRoute<std::monostate>(AppPageDestination::routingData); }
inline PageRoute<RoutingDataFileParams> geoDataFileRoute() {
  return pageRoute<RoutingDataFileParams>(AppPageDestination::routingDataFile);
}
inline PageRoute<std::monostate, bool> geoDataAddRoute() {
  return pageRoute<std::monostate, bool>(AppPageDestination::routingDataAdd);
}

void registerGeoDataRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
