#include "main/app_routes.h"

#include "core/db/app_database.h"
#include "pages/advanced/config_editor/json_configuration_editor_routes.h"
#include "pages/main/advanced_root_pages.h"
#include "pages/shared/share/share_page_routes.h"

namespace tovik {

void registerAppRoutes(AppRouteList& routes) {
  // The services without an owner yet are fetched here, the one place pages get them from.
  SqlExecutor& database = AppDatabase::instance();

  registerAdvancedRootRoutes(routes);
  registerSharePageRoutes(routes, database);
  // The editor makes its own document services until they have an owner.
  registerJsonConfigurationEditorRoutes(routes, JsonConfigurationEditorServices{});
}

}  // namespace tovik
