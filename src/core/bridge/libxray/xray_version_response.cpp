/*
 * Reads and writes the one "version" member through optional-field helpers, so both directions
 * have to use the same key.
 */
#include "core/bridge/libxray/xray_version_response.h"

#include "core/tools/json_fields.h"

namespace tovik {

XrayVersionResponse XrayVersionResponse::fromJson(const Json& json) {
  return {json_fields::optString(json, "version")};
}

Json XrayVersionResponse::toJson() const {
  Json json = Json::object();
  json_fields::putIf(json, "version", version);
  return json;
}

}  // namespace tovik
