#include "pages/shared/share/share_page_routes.h"

#include "core/db/app_database.h"
#include "pages/shared/share/share_page.h"

namespace tovik {

void registerSharePageRoutes(AppRouteList& routes, const PageServices& services) {
  routes.registerRequired<SharePageParams>(AppPageDestination::share,
                                           // A dialog's body: the page takes no parent, the dialog route adopts it.
                                           [database = services.database](const SharePageParams& params, QWidget*) {
                                             return new SharePage(database(), params);
                                           });
}

}  // namespace tovik
