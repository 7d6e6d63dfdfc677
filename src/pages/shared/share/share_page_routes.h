#pragma once

// The share dialog's route: its registration with the services its page needs, and the route a
// screen pushes to open it.

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"
#include "pages/shared/share/share_page_params.h"

namespace tovik {

// The share dialog over a stored row; it closes without a result.
inline PageRoute<SharePageParams> shareRoute() { return pageRoute<SharePageParams>(AppPageDestination::share); }

// Builds the share dialog from the location's SharePageParams, over the application's database.
void registerSharePageRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
