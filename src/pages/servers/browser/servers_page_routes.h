#pragma once

// The routes of the server browser's pages: the "/servers" branch root, a group's page and the
// manual groups page.

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

void registerServersPageRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
