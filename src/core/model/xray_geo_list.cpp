/*
 * Converts the index of a routing-data file to JSON and back, each element of "codes" going
 * through XrayGeoListCodes.
 */
#include "core/model/xray_geo_list.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayGeoListCodes::toJson() const {
  Json json = Json::object();
  putIf(json, "code", code);
  putIf(json, "ruleCount", ruleCount);
  return json;
}

XrayGeoListCodes XrayGeoListCodes::fromJson(const Json& json) {
  return {optString(json, "code"), optInt(json, "ruleCount")};
}

Json XrayGeoList::toJson() const {
  Json json = Json::object();
  putRecords(json, "codes", codes);
  // Both totals are written as stored and are not computed from codes, so whoever changes the list
  // must update them too.
  putIf(json, "categoryCount", categoryCount);
  putIf(json, "ruleCount", ruleCount);
  return json;
}

XrayGeoList XrayGeoList::fromJson(const Json& json) {
  return {optRecordList<XrayGeoListCodes>(json, "codes"), optInt(json, "categoryCount"), optInt(json, "ruleCount")};
}

}  // namespace tovik
