/*
 * Converts the connection settings to and from JSON and works out how many entry servers they
 * need. Reading is strict for most members, and writing keeps a fixed form because the encoded
 * text is compared to detect changes.
 */
#include "service/connect/connection_settings.h"

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik {

ConnectionSettings ConnectionSettings::fromJson(const Json& json) {
  ConnectionSettings settings;
  settings.expert = json_fields::optBool(json, "expert").value_or(false);
  settings.rawId = json_fields::optInteger(json, "rawId");
  settings.selection =
      ServerSelection::fromJson(json_fields::optObject(json, "selection").value_or(Json{{"kind", "automatic"}}));
  // Passed on as whatever JSON value it is, so the tolerant parser also gets to judge a value of
  // the wrong type.
  if (const Json* remembered = json_fields::member(json, "rememberedOrdinarySelection")) {
    settings.rememberedOrdinarySelection = ServerSelection::fromJsonTolerant(*remembered);
  }
  const auto mode = json_fields::optString(json, "trafficMode").value_or("smart");
  const auto trafficMode = trafficModeFromName(mode);
  // Smart is the default only when no name is given; an unknown name fails the read.
  if (!trafficMode) throw ArgumentError("No enum value with that name", "trafficMode");
  settings.trafficMode = *trafficMode;
  settings.customId = json_fields::optInteger(json, "customId");
  settings.smart = SmartRoutingSettings::fromJson(json_fields::optObject(json, "smart").value_or(Json::object()));
  return settings;
}

Json ConnectionSettings::toJson() const {
  Json json = Json::object();
  json["expert"] = expert;
  json["rawId"] = rawId ? Json(*rawId) : Json(nullptr);
  json["selection"] = selection.toJson();
  // Left out when unset, whereas the two ids are written as null; changing either form would alter
  // the encoded text of unchanged settings.
  if (rememberedOrdinarySelection) json["rememberedOrdinarySelection"] = rememberedOrdinarySelection->toJson();
  json["trafficMode"] = std::string(trafficModeName(trafficMode));
  json["customId"] = customId ? Json(*customId) : Json(nullptr);
  json["smart"] = smart.toJson();
  return json;
}

std::int64_t ConnectionSettings::requiredEntries(std::optional<std::int64_t> customRouteEntries) const {
  if (expert) return 0;
  // A single chosen server outranks the traffic mode, so custom mode with a server selection gives
  // 1 and never asks for customRouteEntries.
  if (selection.kind == SelectionKind::server) return 1;
  switch (trafficMode) {
    case TrafficMode::allVpn: return 1;
    case TrafficMode::custom:
      if (!customRouteEntries) throw StateError("Custom route is required");
      return *customRouteEntries;
    case TrafficMode::smart: break;
  }
  return smart.entryCount();
}

}  // namespace tovik
