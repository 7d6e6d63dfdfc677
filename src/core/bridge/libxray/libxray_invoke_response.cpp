/*
 * Carries the core's reply record to and from JSON, with data as the one member that may be
 * absent.
 */
#include "core/bridge/libxray/libxray_invoke_response.h"

#include "core/bridge/libxray/record_fields.h"

namespace tovik {

LibXrayInvokeResponse LibXrayInvokeResponse::fromJson(const Json& json) {
  LibXrayInvokeResponse response;
  // The check is for presence, not for truth: a reply with "success": false passes and is stored
  // as false.
  response.success = libxray_fields::required(json_fields::optBool(json, "success"), "success");
  response.data = json_fields::optObject(json, "data");
  response.error = libxray_fields::requiredString(json, "error");
  return response;
}

Json LibXrayInvokeResponse::toJson() const {
  Json json = Json::object();
  json["success"] = success;
  json_fields::putIf(json, "data", data);
  json["error"] = error;
  return json;
}

}  // namespace tovik
