/*
 * Converts the log section to JSON and back under five fixed keys.
 */
#include "core/model/xray_log.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayLog::toJson() const {
  Json json = Json::object();
  putIf(json, "access", access);
  putIf(json, "error", error);
  putIf(json, "loglevel", loglevel);
  putIf(json, "dnsLog", dnsLog);
  putIf(json, "maskAddress", maskAddress);
  return json;
}

XrayLog XrayLog::fromJson(const Json& json) {
  // Filled by position in declaration order; dnsLog is the only boolean, and the four texts around
  // it could be exchanged without a compile error.
  return {optString(json, "access"), optString(json, "error"), optString(json, "loglevel"), optBool(json, "dnsLog"),
          optString(json, "maskAddress")};
}

}  // namespace tovik
