/*
 * Pushes the rule page and hands its result straight back to the awaiting caller, without touching
 * it.
 */
#include "pages/connect/routing/custom/custom_rule_opener.h"

#include "pages/connect/routing/custom/rule/custom_rule_routes.h"

namespace tovik {

QCoro::Task<std::optional<RoutingRuleState>> openCustomRule(PageUi& ui, std::optional<RoutingRuleState> rule) {
  co_return co_await ui.push(customRuleRoute(), CustomRuleParams{std::move(rule)});
}

}  // namespace tovik
