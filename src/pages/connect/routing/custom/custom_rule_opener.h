#pragma once

// How the custom routing editor opens the rule page: with the rule to edit (none for a new one),
// answering the rule the page was closed with, none when it was left without saving.

#include <QCoroTask>
#include <optional>

#include "pages/shared/page_ui.h"
#include "service/connect/routing/custom/routing_rule_state.h"

namespace tovik {

QCoro::Task<std::optional<RoutingRuleState>> openCustomRule(PageUi& ui, std::optional<RoutingRuleState> rule);

}  // namespace tovik
