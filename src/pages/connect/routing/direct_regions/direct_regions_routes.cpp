/*
 * Registers the region picker's route and feeds the page with region codes read from the routing
 * data index in the database.
 */
#include "pages/connect/routing/direct_regions/direct_regions_routes.h"

#include "pages/connect/routing/direct_regions/direct_regions_page.h"
#include "service/connect/routing/custom/editor/routing_geodata_index.h"

namespace tovik {

DirectRegionsController::RegionCodes installedRegionCodes(std::function<SqlExecutor&()> database) {
  return [database]() -> QCoro::Task<QStringList> {
    // The database is asked for on each run, not at registration, so a retry loads the index
    // afresh.
    const RoutingGeodataIndex index = co_await RoutingGeodataIndex::load(database());
    QStringList codes;
    for (const std::string& code : index.regionCatalog().regionCodes()) codes << QString::fromStdString(code);
    co_return codes;
  };
}

void registerDirectRegionsRoutes(AppRouteList& routes, std::function<SqlExecutor&()> database) {
  routes.registerOptional<DirectRegionsParams>(
      AppPageDestination::directRegions,
      [database](std::optional<DirectRegionsParams> params, QWidget* parent) -> QWidget* {
        // Opening without parameters is allowed and starts with nothing selected.
        return new DirectRegionsPage(params ? params->regions : QStringList{}, installedRegionCodes(database), parent);
      });
}

}  // namespace tovik
