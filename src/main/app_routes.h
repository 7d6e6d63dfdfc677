#pragma once

// Every screen's routes, registered once before the window is built. Adding a screen adds one
// call here: the screen's own registration, handed the services its pages need.

#include "pages/routes/app_route_list.h"

namespace tovik {

void registerAppRoutes(AppRouteList& routes);

}  // namespace tovik
