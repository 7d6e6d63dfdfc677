#pragma once

// The custom routing editor's rules that need no widget: the default name of a new route, the
// name rule, the rule list's texts, which rule is highlighted after a load, and the text of a
// failed save. Kept apart so they can be checked as tables.

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "core/db/routing_profile_row.h"
#include "l10n/app_localizations.h"
#include "service/connect/routing/custom/routing_rule_state.h"

namespace tovik {

// The longest route name, counted in code points.
inline constexpr int kCustomRouteNameLimit = 32;

// "Custom Routing N": N is the smallest positive number that no stored name ends with.
QString defaultCustomRouteName(const AppLocalizations& texts, const std::vector<RoutingProfileData>& stored);

// The trimmed name's code points (a flag is two).
int codePointCount(const QString& text);

// "Route name is required" for an empty or too long name, "Route names must be unique" when
// another stored route (not `editingId`) has it ignoring case and blanks; none otherwise.
std::optional<QString> customRouteNameError(const AppLocalizations& texts, const QString& name,
                                            const std::vector<RoutingProfileData>& stored,
                                            std::optional<std::int64_t> editingId);

QString customRuleName(const AppLocalizations& texts, const RoutingRuleState& rule);
QString customRuleAction(const AppLocalizations& texts, const RoutingRuleState& rule);
// The rule's conditions joined by " · "; empty for a rule without conditions.
QString customRuleSummary(const AppLocalizations& texts, const RoutingRuleState& rule);

// The rule highlighted after a load or an import: the second of several, the only one, none.
std::optional<std::size_t> initiallySelectedRule(std::size_t ruleCount);

// Where a dragged rule lands: its final position, given the vertical middles of every row in
// order (the dragged one's included) and where it was dropped.
std::size_t ruleDropPosition(const std::vector<int>& rowMiddles, int dropY, std::size_t from);

// While row `from` is dragged `delta` pixels down (negative: up), how far each row is moved from
// its place: the dragged one follows the pointer, and the rows it has passed move by its height
// (plus the gap between rows) towards the place it left, so that the list shows where it will
// land. rowTops and rowHeights: every row's place, in order.
std::vector<int> ruleDragShifts(const std::vector<int>& rowTops, const std::vector<int>& rowHeights, int gap,
                                std::size_t from, int delta);

// The error line of a failed save: the service's name, duplicate and limit refusals in the
// editor's words, anything else as "Save failed" with its details.
QString customRoutingSaveError(const AppLocalizations& texts, const std::exception_ptr& error);

}  // namespace tovik
