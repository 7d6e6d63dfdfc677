/*
 * Converts inbounds and their sniffing options to JSON and back, and builds the settings objects
 * for tunnel and SOCKS inbounds. XrayInbound carries its settings as ready JSON, so the result of
 * either settings builder can be placed there. The two builders have no reading counterpart.
 */
#include "core/model/xray_inbound.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayInboundSniffing::toJson() const {
  Json json = Json::object();
  putIf(json, "enabled", enabled);
  putIf(json, "routeOnly", routeOnly);
  putIf(json, "destOverride", destOverride);
  putIf(json, "metadataOnly", metadataOnly);
  return json;
}

XrayInboundSniffing XrayInboundSniffing::fromJson(const Json& json) {
  return {optBool(json, "enabled"), optBool(json, "routeOnly"), optStringList(json, "destOverride"),
          optBool(json, "metadataOnly")};
}

Json XrayInbound::toJson() const {
  Json json = Json::object();
  putIf(json, "listen", listen);
  // The port is held as text, so 1080 goes out as "1080" in quotes, the form that fromJson
  // accepts.
  putIf(json, "port", port);
  putIf(json, "protocol", protocol);
  putIf(json, "settings", settings);
  putIf(json, "tag", tag);
  putRecord(json, "sniffing", sniffing);
  return json;
}

XrayInbound XrayInbound::fromJson(const Json& json) {
  // Positional: listen, port, protocol and tag are all texts, so a wrong order among them would
  // compile unnoticed.
  return {optString(json, "listen"),   optString(json, "port"), optString(json, "protocol"),
          optObject(json, "settings"), optString(json, "tag"),  optRecord<XrayInboundSniffing>(json, "sniffing")};
}

Json XrayInboundTunSettings::toJson() const {
  Json json = Json::object();
  // Name and size come from the shared constants and not from members, so a caller cannot vary
  // them per inbound; the size written is 1500.
  json["name"] = kTunInterfaceName;
  json["mtu"] = kTunMtu;
  putIf(json, "gateway", gateway);
  putIf(json, "dns", dns);
  putIf(json, "autoSystemRoutingTable", autoSystemRoutingTable);
  putIf(json, "autoOutboundsInterface", autoOutboundsInterface);
  putIf(json, "autoSystemWfpBlockLeak", autoSystemWfpBlockLeak);
  return json;
}

Json XrayInboundSocksSettings::toJson() const {
  Json json = Json::object();
  json["auth"] = "noauth";
  json["udp"] = true;
  return json;
}

}  // namespace tovik
