#pragma once

// The launch screens' routes: the splash and the first-run setup with its privacy and interface
// pages, which fill the window outside the branches.

#include "pages/launch/splash/splash_controller.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

// What the splash runs: the launch bootstrap it waits for and the showing of the main window.
struct LaunchSteps {
  SplashController::Bootstrap bootstrap;
  SplashController::ShowMainWindow showMainWindow;
};

// Registers "/splash", "/setup", "/setup/privacy" and "/setup/interface" (which takes the
// interface list). The setup takes the preferences from `services`.
void registerLaunchRoutes(AppRouteList& routes, const PageServices& services, LaunchSteps steps);

}  // namespace tovik
