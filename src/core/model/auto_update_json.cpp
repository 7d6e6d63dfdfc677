/*
 * Converts the auto-update settings to and from JSON; both directions must use the same four keys.
 */
#include "core/model/auto_update_json.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json AutoUpdateJson::toJson() const {
  Json json = Json::object();
  putIf(json, "subscriptionEnabled", subscriptionEnabled);
  putIf(json, "subscriptionInterval", subscriptionInterval);
  putIf(json, "geoDataEnabled", geoDataEnabled);
  putIf(json, "geoDataInterval", geoDataInterval);
  return json;
}

AutoUpdateJson AutoUpdateJson::fromJson(const Json& json) {
  // The values are positional: swapping the two booleans or the two intervals would still compile.
  return {optBool(json, "subscriptionEnabled"), optInt(json, "subscriptionInterval"), optBool(json, "geoDataEnabled"),
          optInt(json, "geoDataInterval")};
}

}  // namespace tovik
