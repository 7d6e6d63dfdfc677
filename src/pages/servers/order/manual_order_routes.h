#pragma once

// The manual order page's route: built from the location's ManualOrderParams.

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

void registerManualOrderRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
