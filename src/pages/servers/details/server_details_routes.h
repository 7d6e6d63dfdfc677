#pragma once

// The routes of the details pages: the one a subscription's "More actions" pushes, and the one
// a server of a details page (or of the server lists) pushes.

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/routes/page_services.h"

namespace tovik {

inline PageRoute<ServerSourceParams> sourceDetailsRoute() {
  return pageRoute<ServerSourceParams>(AppPageDestination::sourceDetails);
}

inline PageRoute<ServerResourceParams> serverResourceRoute() {
  return pageRoute<ServerResourceParams>(AppPageDestination::serverResource);
}

void registerServerDetailsRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
