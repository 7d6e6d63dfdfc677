#include "pages/advanced/config_editor/json_configuration_editor_routes.h"

#include <optional>

#include "pages/advanced/config_editor/json_configuration_editor_page.h"

namespace tovik {

namespace {

std::optional<std::int64_t> idOf(const std::optional<JsonConfigurationEditorParams>& params) {
  return params ? std::optional<std::int64_t>(params->id) : std::nullopt;
}

}  // namespace

void registerJsonConfigurationEditorRoutes(AppRouteList& routes, JsonConfigurationEditorServices services) {
  routes.registerOptional<JsonConfigurationEditorParams>(
      AppPageDestination::rawEditor, [services](std::optional<JsonConfigurationEditorParams> params) -> QWidget* {
        return new JsonConfigurationEditorPage(ConfigurationKind::raw, idOf(params), services);
      });
  routes.registerOptional<JsonConfigurationEditorParams>(
      AppPageDestination::advancedRouting,
      [services](std::optional<JsonConfigurationEditorParams> params) -> QWidget* {
        return new JsonConfigurationEditorPage(ConfigurationKind::customAdvanced, idOf(params), services);
      });
}

}  // namespace tovik
