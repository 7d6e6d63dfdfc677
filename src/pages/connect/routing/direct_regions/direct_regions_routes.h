#pragma once

// The direct regions page as other screens open it: with the codes chosen so far, closing with
// the chosen codes (none or one) on Done and without a result on Cancel. The first-run setup
// opens the same page as its region step.

#include <QStringList>
#include <functional>

#include "core/db/sql_executor.h"
#include "pages/connect/routing/direct_regions/direct_regions_controller.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"

namespace tovik {

inline PageRoute<DirectRegionsParams, QStringList> directRegionsRoute() {
  return pageRoute<DirectRegionsParams, QStringList>(AppPageDestination::directRegions);
}

// The regions of the routing data installed in the VPN data directory.
DirectRegionsController::RegionCodes installedRegionCodes(std::function<SqlExecutor&()> database);

void registerDirectRegionsRoutes(AppRouteList& routes, std::function<SqlExecutor&()> database);

}  // namespace tovik
