#include "pages/connect/routing/custom/rule/custom_rule_routes.h"

#include "core/db/app_database.h"
#include "pages/connect/routing/custom/rule/custom_rule_page.h"

namespace tovik {

void registerCustomRuleRoutes(AppRouteList& routes, const PageServices& services) {
  routes.registerOptional<CustomRuleParams>(
      AppPageDestination::customRule,
      [database = services.database](std::optional<CustomRuleParams> params, QWidget* parent) -> QWidget* {
        // The installed routing data is read anew for every query, so a file added meanwhile counts.
        auto loadIndex = [database]() -> QCoro::Task<RoutingGeodataIndex> {
          return RoutingGeodataIndex::load(database());
        };
        return new CustomRoutingRulePage(params ? params->rule : std::nullopt, std::move(loadIndex), parent);
      });
}

}  // namespace tovik
