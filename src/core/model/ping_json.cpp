/*
 * Converts the latency-test settings to a JSON object and back, using the same three keys in both
 * directions.
 */
#include "core/model/ping_json.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json PingJson::toJson() const {
  Json json = Json::object();
  putIf(json, "timeout", timeout);
  putIf(json, "url", url);
  putIf(json, "customUrl", customUrl);
  return json;
}

PingJson PingJson::fromJson(const Json& json) {
  // The values fill the members by position, so this order must follow the declaration; swapping
  // the two texts would still compile.
  return {optDouble(json, "timeout"), optString(json, "url"), optString(json, "customUrl")};
}

}  // namespace tovik
