#pragma once

// The routing page's route and the custom routing editor's, which it opens.

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

void registerRoutingPageRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
