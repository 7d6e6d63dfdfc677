#pragma once

// The rule page as the custom routing editor opens it: with the rule to edit (none for a new
// rule), closing with the edited rule on Save and without a result on Cancel or back.
//
//   const std::optional<RoutingRuleState> edited =
//       co_await guard(pageUi()->push(customRuleRoute(), CustomRuleParams{rule}));

#include <QMetaType>

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/routes/page_services.h"
#include "service/connect/routing/custom/routing_rule_state.h"

namespace tovik {

inline PageRoute<CustomRuleParams, RoutingRuleState> customRuleRoute() {
  return pageRoute<CustomRuleParams, RoutingRuleState>(AppPageDestination::customRule);
}

void registerCustomRuleRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik

Q_DECLARE_METATYPE(tovik::RoutingRuleState)
