#include "pages/connect/routing/custom/rule/custom_rule_routes.h"

namespace tovik {

void registerCustomRuleRoutes(AppRouteList& routes, const PageServices& services) {
  (void)routes;
  (void)services;
}

}  // namespace tovik
