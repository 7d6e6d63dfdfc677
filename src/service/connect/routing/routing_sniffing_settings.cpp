/*
 * Converts the three sniffing switches to and from settings JSON and Xray's inbound sniffing
 * object. The destination list is not a setting: toXraySniffing writes it, and fromXraySniffing
 * only checks it and then drops it. What toXraySniffing writes for storage therefore has to pass
 * that check, with or without fake DNS.
 */
#include "service/connect/routing/routing_sniffing_settings.h"

#include <set>
#include <string>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik {

RoutingSniffingSettings RoutingSniffingSettings::fromJson(const Json& json) {
  RoutingSniffingSettings settings;
  settings.enabled = json_fields::optBool(json, "enabled").value_or(true);
  settings.routeOnly = json_fields::optBool(json, "routeOnly").value_or(false);
  settings.metadataOnly = json_fields::optBool(json, "metadataOnly").value_or(false);
  return settings;
}

Json RoutingSniffingSettings::toJson() const {
  Json json = Json::object();
  json["enabled"] = enabled;
  json["routeOnly"] = routeOnly;
  json["metadataOnly"] = metadataOnly;
  return json;
}

XrayInboundSniffing RoutingSniffingSettings::toXraySniffing(bool fakeDns, bool forStorage) const {
  XrayInboundSniffing sniffing;
  sniffing.enabled = enabled;
  if (!enabled && !forStorage) return sniffing;
  sniffing.routeOnly = routeOnly;
  sniffing.destOverride = std::vector<std::string>{"http", "tls", "quic"};
  if (fakeDns) sniffing.destOverride->push_back("fakedns");
  // The member is written only when on; fromXraySniffing reads its absence as false.
  if (metadataOnly) sniffing.metadataOnly = true;
  return sniffing;
}

Json RoutingSniffingSettings::effectiveJson(bool fakeDns) const { return toXraySniffing(fakeDns).toJson(); }

RoutingSniffingSettings RoutingSniffingSettings::fromXraySniffing(const std::optional<XrayInboundSniffing>& sniffing) {
  // An absent object gives the defaults, with sniffing on and the other two switches off.
  if (!sniffing) return {};
  if (const auto& overrides = sniffing->destOverride) {
    std::set<std::string> seen;
    bool valid = true;
    for (const auto& value : *overrides) {
      const bool managed = value == "http" || value == "tls" || value == "quic" || value == "fakedns";
      // insert reports false for a value already seen, so http, tls, tls, quic is refused. Order
      // does not matter.
      if (!managed || !seen.insert(value).second) valid = false;
    }
    // The three protocols must all be there, while "fakedns" is allowed but not required. An
    // object without any destination list skips these checks.
    if (!seen.count("http") || !seen.count("tls") || !seen.count("quic")) valid = false;
    if (!valid) {
      throw JsonDiagnostic("Custom sniffing uses App-managed HTTP/TLS/QUIC overrides", std::nullopt,
                           JsonPath{"inbounds", std::int64_t{0}, "sniffing", "destOverride"});
    }
  }
  RoutingSniffingSettings settings;
  settings.enabled = sniffing->enabled.value_or(true);
  settings.routeOnly = sniffing->routeOnly.value_or(false);
  settings.metadataOnly = sniffing->metadataOnly.value_or(false);
  return settings;
}

}  // namespace tovik
