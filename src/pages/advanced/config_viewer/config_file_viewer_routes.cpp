/*
 * Ties the configuration viewer's destination to a factory that builds a new page from parameters
 * the route must carry.
 */
#include "pages/advanced/config_viewer/config_file_viewer_routes.h"

#include "pages/advanced/config_viewer/config_file_viewer_page.h"

namespace tovik {

void registerConfigFileViewerRoutes(AppRouteList& routes) {
  routes.registerRequired<ConfigFileViewerParams>(
      AppPageDestination::configFileViewer,
      [](const ConfigFileViewerParams& params, QWidget* parent) { return new ConfigFileViewerPage(params, parent); });
}

}  // namespace tovik
