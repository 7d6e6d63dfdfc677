/*
 * Ties the final-exit picker's destination to a factory that builds its page from the route's
 * parameters and the services given at registration.
 */
#include "pages/connect/routing/exit_picker/server_exit_picker_routes.h"

#include "pages/connect/routing/exit_picker/server_exit_picker_page.h"

namespace tovik {

void registerServerExitPickerRoutes(AppRouteList& routes, ServerExitPickerServices services) {
  routes.registerRequired<ServerExitPickerParams>(
      AppPageDestination::serverFinalExitPicker,
      [services](const ServerExitPickerParams& params, QWidget* parent) -> QWidget* {
        // The services are called when the page is opened; an empty bus function gives null.
        return new ServerExitPickerPage(services.database(), services.coordinator(), params,
                                        services.bus ? services.bus() : nullptr, std::chrono::milliseconds(250),
                                        parent);
      });
}

}  // namespace tovik
