#include "pages/shared/share/share_page_routes.h"

#include "pages/shared/share/share_page.h"

namespace tovik {

void registerSharePageRoutes(AppRouteList& routes, SqlExecutor& database) {
  routes.registerRequired<SharePageParams>(AppPageDestination::share, [&database](const SharePageParams& params) {
    return new SharePage(database, params);
  });
}

}  // namespace tovik
