/*
 * Converts the policy, metrics and observatory sections to JSON and back. XrayPolicy is a thin
 * wrapper that delegates its one member to XrayPolicySystem; the other two types are independent
 * of it.
 */
#include "core/model/xray_policy.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayPolicySystem::toJson() const {
  Json json = Json::object();
  putIf(json, "statsInboundUplink", statsInboundUplink);
  putIf(json, "statsInboundDownlink", statsInboundDownlink);
  putIf(json, "statsOutboundUplink", statsOutboundUplink);
  putIf(json, "statsOutboundDownlink", statsOutboundDownlink);
  return json;
}

XrayPolicySystem XrayPolicySystem::fromJson(const Json& json) {
  // All four members are booleans filled by position: inbound uplink, inbound downlink, outbound
  // uplink, outbound downlink. Any other order would compile and switch on the wrong counters.
  return {optBool(json, "statsInboundUplink"), optBool(json, "statsInboundDownlink"),
          optBool(json, "statsOutboundUplink"), optBool(json, "statsOutboundDownlink")};
}

Json XrayPolicy::toJson() const {
  Json json = Json::object();
  // An unset system leaves the policy as {}, whereas a system that is set but has no flags is
  // still written, as an empty object.
  putRecord(json, "system", system);
  return json;
}

XrayPolicy XrayPolicy::fromJson(const Json& json) { return {optRecord<XrayPolicySystem>(json, "system")}; }

Json XrayMetrics::toJson() const {
  Json json = Json::object();
  putIf(json, "listen", listen);
  return json;
}

XrayMetrics XrayMetrics::fromJson(const Json& json) { return {optString(json, "listen")}; }

Json XrayObservatory::toJson() const {
  Json json = Json::object();
  putIf(json, "subjectSelector", subjectSelector);
  putIf(json, "probeURL", probeURL);
  // The interval travels as text such as "60s" and is not parsed here, so a malformed duration
  // passes through unchanged.
  putIf(json, "probeInterval", probeInterval);
  putIf(json, "enableConcurrency", enableConcurrency);
  return json;
}

XrayObservatory XrayObservatory::fromJson(const Json& json) {
  // The probe address and interval are neighbouring texts, so their order here must follow the
  // declaration.
  return {optStringList(json, "subjectSelector"), optString(json, "probeURL"), optString(json, "probeInterval"),
          optBool(json, "enableConcurrency")};
}

}  // namespace tovik
