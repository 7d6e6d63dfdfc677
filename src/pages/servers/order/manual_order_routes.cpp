#include "pages/servers/order/manual_order_routes.h"

#include "pages/servers/order/manual_order_page.h"

namespace tovik {

void registerManualOrderRoutes(AppRouteList& routes, const PageServices& /*services*/) {
  // The page needs no service: its opener hands it the save and load functions.
  routes.registerRequired<ManualOrderParams>(
      AppPageDestination::manualServerOrder,
      [](const ManualOrderParams& params, QWidget* parent) { return new ManualOrderPage(params, parent); });
}

}  // namespace tovik
