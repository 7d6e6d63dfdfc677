/*
 * Reads and writes both sides of getFreePorts; count is the one member whose absence fails the
 * read.
 */
#include "core/bridge/libxray/get_free_ports_records.h"

#include "core/bridge/libxray/record_fields.h"

namespace tovik {

GetFreePortsRequest GetFreePortsRequest::fromJson(const Json& json) {
  // An excluded port of 1080.9 is read as 1080, while a null among the elements fails the whole
  // read.
  return {libxray_fields::requiredInt(json, "count"), libxray_fields::optIntList(json, "excludePorts")};
}

Json GetFreePortsRequest::toJson() const {
  Json json = Json::object();
  json["count"] = count;
  json_fields::putIf(json, "excludePorts", excludePorts);
  return json;
}

GetFreePortsResponse GetFreePortsResponse::fromJson(const Json& json) {
  return {libxray_fields::optIntList(json, "ports")};
}

Json GetFreePortsResponse::toJson() const {
  Json json = Json::object();
  json_fields::putIf(json, "ports", ports);
  return json;
}

}  // namespace tovik
