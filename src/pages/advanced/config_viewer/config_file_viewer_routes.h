#pragma once

// The read-only configuration viewer's route: its registration and the route the server
// screens push with a title and the configuration text.

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"

namespace tovik {

inline PageRoute<ConfigFileViewerParams> configFileViewerRoute() {
  return pageRoute<ConfigFileViewerParams>(AppPageDestination::configFileViewer);
}

void registerConfigFileViewerRoutes(AppRouteList& routes);

}  // namespace tovik
