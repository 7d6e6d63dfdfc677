/*
 * Translates one rule between its plain state and the Xray rule form. The action is not stored as
 * such: it is expressed by which of two tags is set, and reading accepts just the combinations
 * that writing produces.
 */
#include "service/connect/routing/custom/routing_rule_state.h"

#include "service/connect/routing/custom/json_path_label.h"

namespace tovik {

std::string_view routingRuleActionName(RoutingRuleAction action) {
  switch (action) {
    case RoutingRuleAction::proxy: return "proxy";
    case RoutingRuleAction::direct: return "direct";
    case RoutingRuleAction::block: return "block";
  }
  return "proxy";
}

namespace {

// Turns an empty list into an absent member. The reader maps absence back to an empty list, so the
// round trip keeps the state.
std::optional<std::vector<std::string>> nonEmpty(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return list;
}

}  // namespace

XrayRoutingRule RoutingRuleState::xrayJson() const {
  XrayRoutingRule rule;
  rule.domain = nonEmpty(domain);
  rule.ip = nonEmpty(ip);
  rule.port = port;
  rule.network = network;
  rule.protocol = nonEmpty(protocol);
  rule.localOS = nonEmpty(localOS);
  if (action == RoutingRuleAction::proxy) {
    rule.balancerTag = "proxy";
  } else {
    // The action name doubles as the outbound tag, so renaming it would break the comparisons in
    // fromXrayJson.
    rule.outboundTag = std::string(routingRuleActionName(action));
  }
  if (!ruleTag.empty()) rule.ruleTag = ruleTag;
  return rule;
}

Json RoutingRuleState::toJson() const { return xrayJson().toJson(); }

RoutingRuleState RoutingRuleState::fromXrayJson(const XrayRoutingRule& rule, const JsonPath& path) {
  // The state has no field for this member, so it is refused instead of being dropped.
  if (rule.inboundTag) {
    routing_path::fail("Unsupported Custom routing rule field", routing_path::child(path, "inboundTag"));
  }
  RoutingRuleAction action;
  // An absent tag compares unequal to any text, so a rule with neither tag reaches the final
  // refusal. So does one with both, such as balancer "proxy" plus outbound "direct".
  if (rule.balancerTag == "proxy" && !rule.outboundTag) {
    action = RoutingRuleAction::proxy;
  } else if (!rule.balancerTag && rule.outboundTag == "direct") {
    action = RoutingRuleAction::direct;
  } else if (!rule.balancerTag && rule.outboundTag == "block") {
    action = RoutingRuleAction::block;
  } else {
    routing_path::fail("Routing rule must select exactly one supported action", path);
  }
  RoutingRuleState state;
  state.ruleTag = rule.ruleTag.value_or("");
  state.domain = rule.domain.value_or(std::vector<std::string>{});
  state.ip = rule.ip.value_or(std::vector<std::string>{});
  state.port = rule.port;
  state.network = rule.network;
  state.protocol = rule.protocol.value_or(std::vector<std::string>{});
  state.localOS = rule.localOS.value_or(std::vector<std::string>{});
  state.action = action;
  return state;
}

}  // namespace tovik
