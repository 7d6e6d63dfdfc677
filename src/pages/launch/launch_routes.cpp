/*
 * Ties the four launch paths to the code that builds their widgets. Registration builds nothing:
 * each lambda runs when its route is asked for, so it captures by value what it needs then. The
 * preferences accessor is stored uncalled and read anew for each setup page.
 */
#include "pages/launch/launch_routes.h"

#include <QPointer>
#include <memory>

#include "pages/launch/setup/setup_interface_page.h"
#include "pages/launch/setup/setup_interface_params.h"
#include "pages/launch/setup/setup_page.h"
#include "pages/launch/setup/setup_privacy_page.h"
#include "pages/launch/splash/splash_page.h"
#include "pages/main/app_router.h"

namespace tovik {

void registerLaunchRoutes(AppRouteList& routes, const PageServices& services, LaunchSteps steps) {
  routes.setTopBuilder(QStringLiteral("/splash"), [steps](const RouteState& state) -> QWidget* {
    // The splash leaves through the router of the window it lies in, known once it is built.
    auto page = std::make_shared<QPointer<QWidget>>();
    // The callback is made before the page's address is known, so both share a QPointer that is
    // filled below. Called while that is null, or after the splash is gone, it does nothing.
    auto* splash = new SplashPage(
        steps.bootstrap, steps.showMainWindow,
        [page](const QString& route) {
          if (AppRouter* router = *page ? AppRouter::of(*page) : nullptr) router->go(route);
        },
        state.parent);
    *page = splash;
    return splash;
  });
  routes.setTopBuilder(QStringLiteral("/setup"),
                       [preferences = services.preferences](const RouteState& state) -> QWidget* {
                         return new SetupPage(preferences(), state.parent);
                       });
  routes.setTopBuilder(QStringLiteral("/setup/privacy"), [](const RouteState&) { return makeSetupPrivacyPage(); });
  routes.registerTopRequired<SetupInterfaceParams>(
      QStringLiteral("/setup/interface"),
      [](const SetupInterfaceParams& params, QWidget*) { return makeSetupInterfacePage(params); });
}

}  // namespace tovik
