#pragma once

// The share dialog's route: its registration with the services its page needs, and the route a
// screen pushes to open it.

#include "core/db/sql_executor.h"
#include "pages/routes/app_route_list.h"
#include "pages/shared/share/share_page_params.h"

namespace tovik {

// The share dialog over a stored row; it closes without a result.
inline PageRoute<SharePageParams> shareRoute() { return pageRoute<SharePageParams>(AppPageDestination::share); }

// Builds the share dialog from the location's SharePageParams, over `database`.
void registerSharePageRoutes(AppRouteList& routes, SqlExecutor& database);

}  // namespace tovik
