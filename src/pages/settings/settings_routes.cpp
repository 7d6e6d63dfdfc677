/*
 * Ties five page destinations to functions that each create a new page under the parent found in
 * the route state. The service objects are looked up when a builder runs, not when it is
 * registered.
 */
#include "pages/settings/settings_routes.h"

#include "core/constants/app_identity.h"
#include "pages/settings/backup/backup_page.h"
#include "pages/settings/language/language_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/startup/desktop_startup_page.h"
#include "pages/settings/theme/theme_page.h"

namespace tovik {

void registerSettingsRoutes(AppRouteList& routes, const PageServices& services, XrayVersionReader xrayVersion) {
  using D = AppPageDestination;
  // The captures are copies because both parameters may be gone when the builder runs. The braces
  // fill SettingsPageServices by position, so their order must follow the order of its fields.
  routes.setBuilder(D::settings, [services, xrayVersion](const RouteState& state) -> QWidget* {
    return new SettingsPage(
        SettingsPageServices{services.preferences(), services.bus(), services.dataCleanup(), services.startup(),
                             services.backup(), [] { return appVersion(); }, xrayVersion},
        state.parent);
  });
  routes.setBuilder(D::language, [services](const RouteState& state) -> QWidget* {
    return new LanguagePage(services.bus(), state.parent);
  });
  routes.setBuilder(D::backup, [services](const RouteState& state) -> QWidget* {
    return new BackupPage(services.backup(), {}, state.parent);
  });
  // Builds its own pair of service sets for the two controllers, so this page shares services with
  // the settings page but no controller. The start-up and preferences services go into both sets.
  routes.setBuilder(D::desktopSettings, [services, xrayVersion](const RouteState& state) -> QWidget* {
    return new DesktopStartupPage(
        SettingsController::Services{services.preferences(), services.bus(), services.dataCleanup(), services.startup(),
                                     [] { return appVersion(); }, xrayVersion},
        DesktopSettingsController::Services{services.startup(), services.preferences()}, state.parent);
  });
  routes.setBuilder(D::theme, [services](const RouteState& state) -> QWidget* {
    return new ThemePage(services.bus(), state.parent);
  });
}

}  // namespace tovik
