/*
 * Converts a whole configuration to JSON and back by handing each section to its own type. The
 * order of the calls in toJson sets the order of the sections written. Outbounds are the
 * exception: they are checked to be objects but not interpreted, so keys inside them survive a
 * round trip.
 */
#include "core/model/xray_json.h"

#include "core/tools/json_fields.h"

namespace tovik {

using namespace json_fields;

Json XrayJson::toJson() const {
  Json json = Json::object();
  putRecord(json, "env", env);
  putRecord(json, "geodata", geodata);
  putRecord(json, "log", log);
  putRecord(json, "dns", dns);
  putRecords(json, "fakedns", fakedns);
  putRecord(json, "routing", routing);
  putRecords(json, "inbounds", inbounds);
  putIf(json, "outbounds", outbounds);
  putRecord(json, "policy", policy);
  putRecord(json, "stats", stats);
  putRecord(json, "metrics", metrics);
  putRecord(json, "observatory", observatory);
  return json;
}

namespace {

// Gives nothing when the key holds no array and an empty list for an empty array, so the two cases
// stay distinct.
std::optional<std::vector<Json>> optObjectList(const Json& json, const char* key) {
  const auto array = optArray(json, key);
  if (!array) return std::nullopt;
  std::vector<Json> list;
  list.reserve(array->size());
  for (const Json& element : *array) {
    // One element that is not an object, such as the 5 in [{}, 5], makes the whole list fail
    // instead of being skipped.
    if (!element.is_object()) wrongType(key, "a list of objects");
    list.push_back(element);
  }
  return list;
}

}  // namespace

// Assigns by member name, so this order need not match the declaration. It only decides which
// section is reported first when several are malformed.
XrayJson XrayJson::fromJson(const Json& json) {
  XrayJson root;
  root.env = optRecord<XrayEnv>(json, "env");
  root.geodata = optRecord<XrayGeoData>(json, "geodata");
  root.log = optRecord<XrayLog>(json, "log");
  root.dns = optRecord<XrayDns>(json, "dns");
  root.fakedns = optRecordList<XrayFakeDns>(json, "fakedns");
  root.routing = optRecord<XrayRouting>(json, "routing");
  root.inbounds = optRecordList<XrayInbound>(json, "inbounds");
  root.outbounds = optObjectList(json, "outbounds");
  root.policy = optRecord<XrayPolicy>(json, "policy");
  root.stats = optRecord<XrayStats>(json, "stats");
  root.metrics = optRecord<XrayMetrics>(json, "metrics");
  root.observatory = optRecord<XrayObservatory>(json, "observatory");
  return root;
}

}  // namespace tovik
