#pragma once

// The custom routing editor's route: opened with the route's id (none: a new route), closed with
// the id of the saved or deleted route, or without a result.

#include <cstdint>

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/routes/page_services.h"

namespace tovik {

inline PageRoute<CustomRoutingParams, std::int64_t> customRoutingRoute() {
  return pageRoute<CustomRoutingParams, std::int64_t>(AppPageDestination::customRouting);
}

void registerCustomRoutingRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
