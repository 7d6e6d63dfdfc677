#include "pages/connect/routing/custom/custom_rule_opener.h"

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"

namespace tovik {

QCoro::Task<std::optional<RoutingRuleState>> openCustomRule(PageUi& ui, std::optional<RoutingRuleState> rule) {
  // The rule page does not hand a rule back yet: the editor keeps its rules as they are.
  const auto route = pageRoute<CustomRuleParams, std::monostate>(AppPageDestination::customRule);
  co_await ui.push(route, CustomRuleParams{rule.value_or(RoutingRuleState{})});
  co_return std::nullopt;
}

}  // namespace tovik
