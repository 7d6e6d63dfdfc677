/*
 * Reads and writes the stored connection document, leaving each half to its own type; fromJson
 * fills gaps and encode gives the compact text.
 */
#include "service/connect/connection_configuration.h"

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik {

ConnectionConfiguration ConnectionConfiguration::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("Connection configuration must be a JSON object");
  ConnectionConfiguration configuration;
  // An absent part is read from an empty object, so its defaults come from the part's own
  // fromJson: {} reads like {"connection":{},"policy":{}}.
  configuration.connection =
      ConnectionSettings::fromJson(json_fields::optObject(json, "connection").value_or(Json::object()));
  configuration.policy = PlatformPolicy::fromJson(json_fields::optObject(json, "policy").value_or(Json::object()));
  return configuration;
}

Json ConnectionConfiguration::toJson() const {
  Json json = Json::object();
  json["connection"] = connection.toJson();
  json["policy"] = policy.toJson();
  return json;
}

std::string ConnectionConfiguration::encode() const { return writeJsonCompact(toJson()); }

}  // namespace tovik
