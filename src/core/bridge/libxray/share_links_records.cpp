/*
 * Carries the payload and result of a conversion to share links; the configuration must be
 * present, the links may be missing.
 */
#include "core/bridge/libxray/share_links_records.h"

#include "core/bridge/libxray/record_fields.h"

namespace tovik {

ConvertXrayJsonToShareLinksRequest ConvertXrayJsonToShareLinksRequest::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "xrayJson")};
}

// The inner braces are one key and its value, which makes an object with a single member.
Json ConvertXrayJsonToShareLinksRequest::toJson() const { return Json{{"xrayJson", xrayJson}}; }

ConvertXrayJsonToShareLinksResponse ConvertXrayJsonToShareLinksResponse::fromJson(const Json& json) {
  return {json_fields::optString(json, "links")};
}

Json ConvertXrayJsonToShareLinksResponse::toJson() const {
  Json json = Json::object();
  json_fields::putIf(json, "links", links);
  return json;
}

}  // namespace tovik
