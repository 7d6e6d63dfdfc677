#pragma once

// One routing rule of a basic custom routing profile: matchers and one of three actions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/model/xray_routing.h"
#include "core/tools/json.h"

namespace tovik {

enum class RoutingRuleAction { proxy, direct, block };

std::string_view routingRuleActionName(RoutingRuleAction action);

struct RoutingRuleState {
  std::string ruleTag{};
  std::vector<std::string> domain{};
  std::vector<std::string> ip{};
  std::optional<Json> port{};     // a port, a port list or a text, kept as given
  std::optional<Json> network{};  // kept as given
  std::vector<std::string> protocol{};
  std::vector<std::string> localOS{};
  RoutingRuleAction action = RoutingRuleAction::proxy;

  // Empty lists and an empty tag are left out; proxy selects the "proxy" balancer, the other
  // actions the outbound of the same name.
  XrayRoutingRule xrayJson() const;
  Json toJson() const;

  // Reads a stored rule; `path` locates it in its document for diagnostics.
  static RoutingRuleState fromXrayJson(const XrayRoutingRule& rule, const JsonPath& path);

  bool operator==(const RoutingRuleState&) const = default;
};

}  // namespace tovik
