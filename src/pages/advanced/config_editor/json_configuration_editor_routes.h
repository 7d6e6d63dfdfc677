#pragma once

// The JSON configuration editor's two routes (raw configurations and advanced routing
// templates): their extra, their registration with the services the page needs, and the routes
// a screen pushes to open them.

#include <cstdint>

#include "pages/advanced/config_editor/json_configuration_editor_controller.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

// The stored document to edit; a push without one creates a new document.
struct JsonConfigurationEditorParams {
  std::int64_t id = 0;
};

// Both close with the saved document's id, or without a result.
inline PageRoute<JsonConfigurationEditorParams, std::int64_t> rawEditorRoute() {
  return pageRoute<JsonConfigurationEditorParams, std::int64_t>(AppPageDestination::rawEditor);
}
inline PageRoute<JsonConfigurationEditorParams, std::int64_t> advancedRoutingRoute() {
  return pageRoute<JsonConfigurationEditorParams, std::int64_t>(AppPageDestination::advancedRouting);
}

// Builds the editor page for the raw-editor and advanced-routing destinations over the
// application's database and coordinator.
void registerJsonConfigurationEditorRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
