#include "pages/shared/share/share_page_routes.h"

#include "core/db/app_database.h"
#include "pages/shared/share/share_page.h"

namespace tovik {

void registerSharePageRoutes(AppRouteList& routes, const PageServices& services) {
  routes.registerRequired<SharePageParams>(
      AppPageDestination::share,
      [database = services.database](const SharePageParams& params) { return new SharePage(database(), params); });
}

}  // namespace tovik
