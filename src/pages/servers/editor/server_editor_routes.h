#pragma once

// The server editor's route: its registration with the services its page needs, and the route
// the server screens push (closed with the server's id after a save).

#include <QtGlobal>

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/routes/page_services.h"

namespace tovik {

inline PageRoute<ServerEditorParams, qint64> serverEditorRoute() {
  return pageRoute<ServerEditorParams, qint64>(AppPageDestination::serverEditor);
}

void registerServerEditorRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
