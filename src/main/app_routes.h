#pragma once

// Every screen's routes, registered once before the window is built. Adding a screen adds one
// call here: the screen's own registration, handed the services its pages need.

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

class AppServices;

// The page services over the application's owner; `bus` yields the window's event bus (it
// exists from the window's construction, after the routes are registered).
PageServices pageServicesOf(AppServices& services, ServiceGetter<AppEventBus> bus);

void registerAppRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
