/*
 * Carries the countGeoData payload to and from JSON: reading takes name, geoType, datDir in that
 * order and throws at the first one missing, null or not a text.
 */
#include "core/bridge/libxray/count_geo_data_request.h"

#include "core/bridge/libxray/record_fields.h"

namespace tovik {

CountGeoDataRequest CountGeoDataRequest::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "name"), libxray_fields::requiredString(json, "geoType"),
          libxray_fields::requiredString(json, "datDir")};
}

Json CountGeoDataRequest::toJson() const {
  Json json = Json::object();
  json["name"] = name;
  json["geoType"] = geoType;
  json["datDir"] = datDir;
  return json;
}

}  // namespace tovik
