/*
 * Ties the server editor's destination to a factory that builds the page from the route's server
 * id and the shared services.
 */
#include "pages/servers/editor/server_editor_routes.h"

#include "core/db/app_database.h"
#include "pages/servers/editor/server_editor_page.h"

namespace tovik {

void registerServerEditorRoutes(AppRouteList& routes, const PageServices& services) {
  // The services are captured by copy because the factory runs after this function has returned;
  // each page opened gets its own set of dependency pointers.
  routes.registerRequired<ServerEditorParams>(AppPageDestination::serverEditor,
                                              [services](const ServerEditorParams& params, QWidget* parent) {
                                                ServerAssetService::Dependencies assets;
                                                assets.database = &services.database();
                                                assets.coordinator = &services.coordinator();
                                                assets.subscriptions = &services.subscriptions();
                                                return new ServerEditorPage(params.id, assets, parent);
                                              });
}

}  // namespace tovik
