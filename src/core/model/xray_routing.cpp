/*
 * Converts the routing section to JSON and back. XrayRouting passes its rules and balancers to
 * their own types, and a balancer passes on its strategy in turn. Tags are carried as plain text,
 * and nothing here checks that a rule's outboundTag or balancerTag names something that exists.
 */
#include "core/model/xray_routing.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayRoutingRule::toJson() const {
  Json json = Json::object();
  putIf(json, "domain", domain);
  putIf(json, "ip", ip);
  putIf(json, "port", port);
  putIf(json, "network", network);
  putIf(json, "protocol", protocol);
  putIf(json, "localOS", localOS);
  putIf(json, "inboundTag", inboundTag);
  putIf(json, "outboundTag", outboundTag);
  putIf(json, "balancerTag", balancerTag);
  putIf(json, "ruleTag", ruleTag);
  return json;
}

// Assigns by name because the rule has many members of the same few types, which a positional list
// could easily mix up.
XrayRoutingRule XrayRoutingRule::fromJson(const Json& json) {
  XrayRoutingRule rule;
  rule.domain = optStringList(json, "domain");
  rule.ip = optStringList(json, "ip");
  // Port and network are taken as raw JSON with no type check: 443 stays a number and "1000-2000"
  // stays text. Code that uses them must handle each form.
  rule.port = optValue(json, "port");
  rule.network = optValue(json, "network");
  rule.protocol = optStringList(json, "protocol");
  rule.localOS = optStringList(json, "localOS");
  rule.inboundTag = optStringList(json, "inboundTag");
  rule.outboundTag = optString(json, "outboundTag");
  rule.balancerTag = optString(json, "balancerTag");
  rule.ruleTag = optString(json, "ruleTag");
  return rule;
}

Json XrayBalancingStrategy::toJson() const {
  Json json = Json::object();
  putIf(json, "type", type);
  return json;
}

XrayBalancingStrategy XrayBalancingStrategy::fromJson(const Json& json) { return {optString(json, "type")}; }

Json XrayBalancer::toJson() const {
  Json json = Json::object();
  putIf(json, "tag", tag);
  putIf(json, "selector", selector);
  putRecord(json, "strategy", strategy);
  putIf(json, "fallbackTag", fallbackTag);
  return json;
}

XrayBalancer XrayBalancer::fromJson(const Json& json) {
  // Positional like the other short records: tag, selector, strategy, fallbackTag.
  return {optString(json, "tag"), optStringList(json, "selector"), optRecord<XrayBalancingStrategy>(json, "strategy"),
          optString(json, "fallbackTag")};
}

Json XrayRouting::toJson() const {
  Json json = Json::object();
  putIf(json, "domainStrategy", domainStrategy);
  // Rules keep their list order in both directions, which matters because Xray applies the first
  // rule that matches.
  putRecords(json, "rules", rules);
  putRecords(json, "balancers", balancers);
  return json;
}

XrayRouting XrayRouting::fromJson(const Json& json) {
  return {optString(json, "domainStrategy"), optRecordList<XrayRoutingRule>(json, "rules"),
          optRecordList<XrayBalancer>(json, "balancers")};
}

}  // namespace tovik
