/*
 * Registers the builder for the connect destination's root, a deferred page root whose inner
 * callback constructs the page; both lambdas capture the services by copy, so they outlive the
 * caller's reference.
 */
#include "pages/connect/connect_page_routes.h"

#include "pages/connect/connect_page.h"
#include "pages/shared/deferred_page_root.h"

namespace tovik {

void registerConnectPageRoutes(AppRouteList& routes, const PageServices& services) {
  routes.setBuilder(AppPageDestination::connect, [services](const RouteState& state) -> QWidget* {
    return new DeferredPageRoot(
        QStringLiteral("connect-root"),
        [services](QWidget* parent) {
          return new ConnectPage(serverListServices<ConnectPageServices>(services), parent);
        },
        state.parent);
  });
}

}  // namespace tovik
