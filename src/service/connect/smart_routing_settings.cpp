/*
 * Reads, checks and writes the smart-routing options. Reading collects plain Fields and passes
 * them to the constructor, which enforces the entry count and folds the older resolver address
 * into the DNS settings. Cross-field rules are left to validate(), which neither the constructor
 * nor fromJson calls, so a caller that saves must run it.
 */
#include "service/connect/smart_routing_settings.h"

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik {
namespace {

// The dash is an en dash (U+2013).
constexpr const char* kEntryCountMessage = "Entry count must be 1\u20133";

// An absent part becomes an empty object, so the nested readers get an object to read in either
// case.
Json partOf(const Json& json, const char* key) { return json_fields::optObject(json, key).value_or(Json::object()); }

}  // namespace

SmartRoutingSettings::SmartRoutingSettings() : SmartRoutingSettings(Fields{}) {}

// Each construction passes through here, which keeps entryCount within 1 to 3 for the object's
// whole life, as there are no setters.
SmartRoutingSettings::SmartRoutingSettings(Fields fields) : fields_(std::move(fields)) {
  if (fields_.entryCount < 1 || fields_.entryCount > 3) throw FormatError(kEntryCountMessage);
  if (fields_.directDnsAddress) {
    fields_.dns = fields_.dns.withDirectAddress(*fields_.directDnsAddress);
    // Cleared once applied. If it stayed, a copy built from fields() with new DNS settings would
    // have its first direct resolver replaced again by the old address.
    fields_.directDnsAddress.reset();
  }
}

SmartRoutingSettings SmartRoutingSettings::fromJson(const Json& json) {
  Fields fields;
  fields.entryCount = json_fields::optInteger(json, "entryCount").value_or(1);
  fields.finalExitId = json_fields::optInteger(json, "finalExitId");
  const auto regions = json_fields::optArray(json, "directRegions");
  fields.directPrivate = json_fields::optBool(json, "directPrivate").value_or(true);
  fields.directApple = json_fields::optBool(json, "directApple").value_or(true);
  fields.directWindows = json_fields::optBool(json, "directWindows").value_or(true);
  fields.directDns = json_fields::optBool(json, "directDns").value_or(true);
  fields.fakeDns = json_fields::optBool(json, "fakeDns").value_or(false);
  fields.fragment = json_fields::optBool(json, "fragment").value_or(false);
  fields.blockAds = json_fields::optBool(json, "blockAds").value_or(false);
  fields.directDnsAddress = json_fields::optString(json, "directDnsAddress");
  fields.dns = RoutingDnsSettings::fromJson(partOf(json, "dns"));
  fields.sniffing = RoutingSniffingSettings::fromJson(partOf(json, "sniffing"));
  fields.selection = RoutingSelectionSettings::fromJson(partOf(json, "selection"));
  // The region elements are checked while the record is built, after the entry count.
  if (fields.entryCount < 1 || fields.entryCount > 3) throw FormatError(kEntryCountMessage);
  if (regions) {
    // Drops the default "CN" before the stored list is added. An absent list therefore keeps "CN",
    // while an empty list means no direct regions.
    fields.directRegions.clear();
    for (const Json& region : *regions) {
      if (!region.is_string()) json_fields::wrongType("directRegions", "a list of strings");
      fields.directRegions.push_back(region.get<std::string>());
    }
  }
  return SmartRoutingSettings(std::move(fields));
}

// operator== compares the results of this method, so a field left out here would also stop
// counting in comparisons.
Json SmartRoutingSettings::toJson() const {
  Json json = Json::object();
  json["entryCount"] = fields_.entryCount;
  // No final exit is written as an explicit null, so the key is present in each document.
  json["finalExitId"] = fields_.finalExitId ? Json(*fields_.finalExitId) : Json(nullptr);
  json["directRegions"] = fields_.directRegions;
  json["directPrivate"] = fields_.directPrivate;
  json["directApple"] = fields_.directApple;
  json["directWindows"] = fields_.directWindows;
  json["directDns"] = fields_.directDns;
  json["dns"] = fields_.dns.toJson();
  json["sniffing"] = fields_.sniffing.toJson();
  json["selection"] = fields_.selection.toJson();
  json["fakeDns"] = fields_.fakeDns;
  json["fragment"] = fields_.fragment;
  json["blockAds"] = fields_.blockAds;
  return json;
}

// Stops at the first broken rule, in the order DNS, FakeDNS, selection. The DNS check is told
// whether direct DNS is on.
void SmartRoutingSettings::validate() const {
  fields_.dns.validate(fields_.directDns);
  if (fields_.fakeDns && !fields_.sniffing.enabled) throw FormatError("FakeDNS requires managed sniffing");
  fields_.selection.validate();
}

}  // namespace tovik
