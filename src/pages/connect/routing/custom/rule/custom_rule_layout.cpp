/*
 * Both sizes switch on the shared compact-width test, so the header and the padding change at the
 * same window width.
 */
#include "pages/connect/routing/custom/rule/custom_rule_layout.h"

#include "pages/connect/routing/shared/routing_layout_rules.h"

namespace tovik {

bool ruleCardHeaderShown(int windowWidth) { return !isRoutingCompact(windowWidth); }

int ruleBodySidePadding(int windowWidth) { return isRoutingCompact(windowWidth) ? 16 : 28; }

}  // namespace tovik
