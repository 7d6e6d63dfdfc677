/*
 * Ties three destinations to the functions that make their pages. The servers root is built inside
 * a deferred root that calls an inner maker, while the two group pages get typed parameters and
 * fall back to the invalid-route page when the screen object they depend on is null.
 */
#include "pages/servers/browser/servers_page_routes.h"

#include "pages/main/invalid_route.h"
#include "pages/servers/browser/server_group_page.h"
#include "pages/servers/browser/server_manual_groups_page.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/shared/deferred_page_root.h"

namespace tovik {

void registerServersPageRoutes(AppRouteList& routes, const PageServices& services) {
  // The builder keeps its own copy of the services, since the caller's reference need not outlive
  // this call.
  routes.setBuilder(AppPageDestination::servers, [services](const RouteState& state) -> QWidget* {
    return new DeferredPageRoot(
        QStringLiteral("servers-root"),
        [services](QWidget* parent) {
          return new ServersPage(serverListServices<ServersPageServices>(services), parent);
        },
        state.parent);
  });
  routes.registerRequired<ServerGroupParams>(
      AppPageDestination::serverGroup,
      [bus = services.bus](const ServerGroupParams& params, QWidget* parent) -> QWidget* {
        if (!params.controller) return new InvalidRoutePage(parent);
        // A missing bus getter is passed on as a null pointer.
        return new ServerGroupPage(params, bus ? &bus() : nullptr, parent);
      });
  routes.registerRequired<ServerManualGroupsParams>(
      AppPageDestination::serverManualGroups, [](const ServerManualGroupsParams& params, QWidget* parent) -> QWidget* {
        if (!params.servers) return new InvalidRoutePage(parent);
        return new ServerManualGroupsPage(params, parent);
      });
}

}  // namespace tovik
