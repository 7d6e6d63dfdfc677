/*
 * Binds two page destinations to one editor page class; the registrations differ only in the
 * configuration kind they pass. Each factory turns the optional route parameters into an optional
 * document id, so a push without parameters reaches the page as "no document". The services are
 * fetched when a page is built, not at registration.
 */
#include "pages/advanced/config_editor/json_configuration_editor_routes.h"

#include <optional>

#include "core/db/app_database.h"
#include "pages/advanced/config_editor/json_configuration_editor_page.h"

namespace tovik {

namespace {

std::optional<std::int64_t> idOf(const std::optional<JsonConfigurationEditorParams>& params) {
  return params ? std::optional<std::int64_t>(params->id) : std::nullopt;
}

}  // namespace

void registerJsonConfigurationEditorRoutes(AppRouteList& routes, const PageServices& services) {
  // Captures copies of the three accessors rather than the services reference, because the
  // registered factories are used after this call has returned.
  auto editorServices = [database = services.database, coordinator = services.coordinator,
                         transfer = services.transfer] {
    JsonConfigurationEditorServices made;
    made.database = &database();
    made.coordinator = &coordinator();
    made.transfer = &transfer();
    return made;
  };
  routes.registerOptional<JsonConfigurationEditorParams>(
      AppPageDestination::rawEditor,
      [editorServices](std::optional<JsonConfigurationEditorParams> params, QWidget* parent) -> QWidget* {
        return new JsonConfigurationEditorPage(ConfigurationKind::raw, idOf(params), editorServices(), parent);
      });
  routes.registerOptional<JsonConfigurationEditorParams>(
      AppPageDestination::advancedRouting,
      [editorServices](std::optional<JsonConfigurationEditorParams> params, QWidget* parent) -> QWidget* {
        return new JsonConfigurationEditorPage(ConfigurationKind::customAdvanced, idOf(params), editorServices(),
                                               parent);
      });
}

}  // namespace tovik
