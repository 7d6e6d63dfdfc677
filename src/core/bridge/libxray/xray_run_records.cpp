/*
 * Carries the payloads of testXray and runXray to and from JSON and recovers a run's payload from
 * a whole invocation text. The configuration is required for a test but optional for a run.
 */
#include "core/bridge/libxray/xray_run_records.h"

#include "core/bridge/libxray/libxray_invoke_request.h"
#include "core/bridge/libxray/record_fields.h"

namespace tovik {

TestXrayRequest TestXrayRequest::fromJson(const Json& json) {
  return {libxray_fields::requiredString(json, "xrayJson")};
}

Json TestXrayRequest::toJson() const { return Json{{"xrayJson", xrayJson}}; }

RunXrayRequest RunXrayRequest::fromJson(const Json& json) { return {json_fields::optString(json, "xrayJson")}; }

Json RunXrayRequest::toJson() const {
  Json json = Json::object();
  json_fields::putIf(json, "xrayJson", xrayJson);
  return json;
}

LibXrayRunConfig LibXrayRunConfig::fromInvokeText(std::string_view text) {
  const Json envelope = parseJsonObject(text, "Core invocation text must be a JSON object");
  const LibXrayInvokeRequest request = LibXrayInvokeRequest::fromJson(envelope);
  // A missing payload is treated as {}, so both give a run request with no configuration instead
  // of a failure.
  return {RunXrayRequest::fromJson(request.payload.value_or(Json::object()))};
}

}  // namespace tovik
