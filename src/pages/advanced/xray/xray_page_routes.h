#pragma once

// The routes of the pages below the Xray runtime hub: diagnostics, log settings, the log
// viewer, server dialing, LAN proxy, local API, automatic updates and the speed test.

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

void registerXrayPageRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
