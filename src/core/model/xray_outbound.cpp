/*
 * Writes the outbounds built by the engine as JSON, nesting XraySockopt inside XrayStreamSettings
 * inside XrayOutbound.
 */
#include "core/model/xray_outbound.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XraySockopt::toJson() const {
  Json json = Json::object();
  putIf(json, "dialerProxy", dialerProxy);
  putIf(json, "interface", interface);
  return json;
}

Json XrayStreamSettings::toJson() const {
  Json json = Json::object();
  putRecord(json, "sockopt", sockopt);
  putIf(json, "finalmask", finalmask);
  return json;
}

Json XrayOutbound::toJson() const {
  Json json = Json::object();
  // Tag and protocol are plain strings, so both keys are written even when empty, unlike the
  // optional members below.
  json["tag"] = tag;
  json["protocol"] = protocol;
  putIf(json, "settings", settings);
  putRecord(json, "streamSettings", streamSettings);
  return json;
}

Json XrayOutboundDnsRule::toJson() const {
  Json json = Json::object();
  // The action is written in every case; a rule with "hijack" and "1,28" gives {"action":
  // "hijack", "qType": "1,28"}.
  json["action"] = action;
  putIf(json, "qType", qType);
  return json;
}

}  // namespace tovik
