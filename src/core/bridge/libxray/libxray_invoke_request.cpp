/*
 * Builds the envelope of a core call and carries it to and from JSON. An envelope from make has
 * the current version; one from fromJson may lack any member, and its version is kept as read, not
 * compared.
 */
#include "core/bridge/libxray/libxray_invoke_request.h"

#include <string>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik {

LibXrayInvokeRequest LibXrayInvokeRequest::make(LibXrayMethod method, std::optional<Json> payload) {
  return {kLibXrayApiVersion, method, std::move(payload)};
}

LibXrayInvokeRequest LibXrayInvokeRequest::fromJson(const Json& json) {
  LibXrayInvokeRequest request;
  request.apiVersion = json_fields::optInt(json, "apiVersion");
  if (const auto name = json_fields::optString(json, "method")) {
    request.method = libXrayMethodFromName(*name);
    // Since an unknown name throws here, an empty method after the read means that none was given.
    if (!request.method) throw FormatError("method has an unknown value: " + *name);
  }
  request.payload = json_fields::optObject(json, "payload");
  return request;
}

Json LibXrayInvokeRequest::toJson() const {
  Json json = Json::object();
  json_fields::putIf(json, "apiVersion", apiVersion);
  if (method) json["method"] = std::string(libXrayMethodName(*method));
  json_fields::putIf(json, "payload", payload);
  return json;
}

}  // namespace tovik
