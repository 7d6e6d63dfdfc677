#pragma once

// The smart routing editor's route and those of the two pages it opens (the direct regions
// picker, also the first-run setup's region step, and the final-exit picker).

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

inline PageRoute<std::monostate, bool> smartRoutingRoute() {
  return pageRoute<std::monostate, bool>(AppPageDestination::smartRouting);
}

void registerSmartRoutingRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
