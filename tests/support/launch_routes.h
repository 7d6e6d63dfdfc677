#pragma once

// The launch screens' routes for one test: registered over the test's preferences and taken out
// of the process-wide route list again when the test ends, so that no later test of the same
// program builds a splash or setup page over them.

#include <QCoroTask>
#include <QString>
#include <utility>

#include "pages/launch/launch_routes.h"

namespace tovik::test {

class ScopedLaunchRoutes {
 public:
  // Without steps the splash goes to the connect page and showing the window does nothing.
  explicit ScopedLaunchRoutes(ServiceGetter<PreferencesKey> preferences, LaunchSteps steps = {}) {
    if (!steps.bootstrap) {
      steps.bootstrap = []() -> QCoro::Task<LaunchDestination> { co_return LaunchDestination::connect; };
    }
    if (!steps.showMainWindow) steps.showMainWindow = []() -> QCoro::Task<void> { co_return; };
    PageServices services;
    services.preferences = std::move(preferences);
    registerLaunchRoutes(AppRouteList::instance(), services, std::move(steps));
  }
  ~ScopedLaunchRoutes() {
    for (const char* path : {"/splash", "/setup", "/setup/privacy", "/setup/interface"}) {
      AppRouteList::instance().setTopBuilder(QString::fromLatin1(path), {});
    }
  }
  ScopedLaunchRoutes(const ScopedLaunchRoutes&) = delete;
  ScopedLaunchRoutes& operator=(const ScopedLaunchRoutes&) = delete;
};

}  // namespace tovik::test
