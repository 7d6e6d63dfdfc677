#pragma once

// The routes of the add-servers flow and the subscription editor: their registration with the
// services their pages need, and the routes the server screens push to open them.

#include <QMetaType>
#include <cstdint>

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"
#include "pages/servers/import/server_import_controller.h"
#include "pages/servers/import/servers_import_params.h"

namespace tovik {

// The add-servers page, optionally with a text to start from; closed with what was stored.
inline PageRoute<ServersImportParams, ServerImportResult> serversImportRoute() {
  return pageRoute<ServersImportParams, ServerImportResult>(AppPageDestination::serversImport);
}

// The subscription editor; closed with the subscription's id after a save.
inline PageRoute<SubscriptionEditParams, qint64> subscriptionEditRoute() {
  return pageRoute<SubscriptionEditParams, qint64>(AppPageDestination::subscriptionEdit);
}

// The flow's services over the application's.
ServerImportController::Services serverImportServices(const PageServices& services);

void registerServersImportRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
