/*
 * Converts the environment and routing-data sections to JSON and back, with XrayGeoData passing
 * each element of its "assets" list to XrayGeoDataAsset.
 */
#include "core/model/xray_environment.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayEnv::toJson() const {
  Json json = Json::object();
  // The dotted text is one whole key, not a path into nested objects; fromJson looks up the same
  // text.
  putIf(json, "xray.location.asset", locationAsset);
  putIf(json, "xray.location.cert", locationCert);
  return json;
}

XrayEnv XrayEnv::fromJson(const Json& json) {
  return {optString(json, "xray.location.asset"), optString(json, "xray.location.cert")};
}

Json XrayGeoDataAsset::toJson() const {
  Json json = Json::object();
  putIf(json, "file", file);
  putIf(json, "url", url);
  return json;
}

XrayGeoDataAsset XrayGeoDataAsset::fromJson(const Json& json) {
  // Both members are texts filled by position, so file must stay ahead of url as in the
  // declaration.
  return {optString(json, "file"), optString(json, "url")};
}

Json XrayGeoData::toJson() const {
  Json json = Json::object();
  putRecords(json, "assets", assets);
  return json;
}

XrayGeoData XrayGeoData::fromJson(const Json& json) { return {optRecordList<XrayGeoDataAsset>(json, "assets")}; }

}  // namespace tovik
