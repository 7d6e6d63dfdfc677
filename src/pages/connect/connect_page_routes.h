#pragma once

// The connect page's route: the root of the "/connect" branch, built over the services the
// start-up opened.

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

void registerConnectPageRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
