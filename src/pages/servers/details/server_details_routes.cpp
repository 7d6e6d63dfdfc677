#include "pages/servers/details/server_details_routes.h"

#include "core/db/app_database.h"

#include "pages/servers/details/server_resource_page.h"
#include "pages/servers/details/server_source_page.h"

namespace tovik {

void registerServerDetailsRoutes(AppRouteList& routes, const PageServices& services) {
  // A location without the servers screen's state holder has nothing to draw from: the
  // invalid-route page shows instead (the route table refuses a missing extra).
  routes.registerRequired<ServerSourceParams>(AppPageDestination::sourceDetails,
                                              [](const ServerSourceParams& params, QWidget* parent) -> QWidget* {
                                                if (!params.servers) return nullptr;
                                                return new ServerSourcePage(params, parent);
                                              });
  routes.registerRequired<ServerResourceParams>(
      AppPageDestination::serverResource,
      [database = services.database](const ServerResourceParams& params, QWidget* parent) -> QWidget* {
        if (!params.servers) return nullptr;
        return new ServerResourcePage(params, database(), parent);
      });
}

}  // namespace tovik
