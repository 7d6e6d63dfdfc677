/*
 * Converts the start request, its tunnel settings and their on-demand rules to and from JSON, each
 * record handling its own object and the outer one calling the inner. Both directions spell out
 * the keys separately, so a new field needs a line in toJson and one in fromJson under the same
 * key, or it is lost on a round trip. Keys that fromJson does not ask for are ignored. Ports and
 * addresses pass through as text without a check of their format or range.
 */
#include "core/bridge/native/start_vpn_request.h"

#include "core/tools/json_fields.h"

namespace tovik {

namespace {

using json_fields::optArray;
using json_fields::optBool;
using json_fields::optObject;
using json_fields::optString;
using json_fields::putIf;

// Keeps a missing list apart from an empty one: no array gives nullopt, while [] gives an engaged,
// empty vector.
std::optional<std::vector<std::string>> optStringList(const Json& object, const char* key) {
  auto list = optArray(object, key);
  if (!list) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *list) {
    // One bad item fails the whole list, as in ["a", 5]; the error is raised under the list's key
    // because an item has no key of its own.
    if (!item.is_string()) json_fields::wrongType(key, "a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

void putList(Json& object, const char* key, const std::optional<std::vector<std::string>>& list) {
  if (!list) return;
  // Starting from an explicit array makes an empty list come out as [] although the loop adds
  // nothing, so optStringList restores the same state.
  Json array = Json::array();
  for (const auto& item : *list) array.push_back(item);
  object[key] = std::move(array);
}

}  // namespace

Json OnDemandRule::toJson() const {
  // A rule with no members set still becomes {}, which fromJson reads back as an equal rule.
  Json json = Json::object();
  putIf(json, "mode", mode);
  putIf(json, "interfaceType", interfaceType);
  putList(json, "ssid", ssid);
  return json;
}

OnDemandRule OnDemandRule::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("OnDemandRule must be an object");
  OnDemandRule rule;
  rule.mode = optString(json, "mode");
  rule.interfaceType = optString(json, "interfaceType");
  rule.ssid = optStringList(json, "ssid");
  return rule;
}

// The calls follow the order of the struct's fields, which is the promised key order, so a new
// member belongs at its matching place here.
Json TunJson::toJson() const {
  Json json = Json::object();
  putIf(json, "tunIPv4", tunIPv4);
  putIf(json, "tunIPv6", tunIPv6);
  putIf(json, "tunDnsIPv4", tunDnsIPv4);
  putIf(json, "tunDnsIPv6", tunDnsIPv6);
  putIf(json, "enableDot", enableDot);
  putIf(json, "dnsServerName", dnsServerName);
  putIf(json, "enableIPv6", enableIPv6);
  putIf(json, "autoOutboundsInterface", autoOutboundsInterface);
  putIf(json, "includeAllNetworks", includeAllNetworks);
  putIf(json, "excludeLocalNetworks", excludeLocalNetworks);
  putIf(json, "excludeCellularServices", excludeCellularServices);
  putIf(json, "excludeAPNs", excludeAPNs);
  putIf(json, "excludeDeviceCommunication", excludeDeviceCommunication);
  putList(json, "excludedRoutes", excludedRoutes);
  putIf(json, "hideVpnIcon", hideVpnIcon);
  putIf(json, "onDemandEnabled", onDemandEnabled);
  // Written by hand because putList takes only strings; null and empty are kept apart in the same
  // way.
  if (onDemandRules) {
    Json rules = Json::array();
    for (const auto& rule : *onDemandRules) rules.push_back(rule.toJson());
    json["onDemandRules"] = std::move(rules);
  }
  putIf(json, "perAppVPNMode", perAppVPNMode);
  putList(json, "allowAppList", allowAppList);
  putList(json, "disallowAppList", disallowAppList);
  return json;
}

// A missing flag stays nullopt and is not turned into false, so an absent enableIPv6 and
// "enableIPv6": false remain different, also under ==.
TunJson TunJson::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("TunJson must be an object");
  TunJson tun;
  tun.tunIPv4 = optString(json, "tunIPv4");
  tun.tunIPv6 = optString(json, "tunIPv6");
  tun.tunDnsIPv4 = optString(json, "tunDnsIPv4");
  tun.tunDnsIPv6 = optString(json, "tunDnsIPv6");
  tun.enableDot = optBool(json, "enableDot");
  tun.dnsServerName = optString(json, "dnsServerName");
  tun.enableIPv6 = optBool(json, "enableIPv6");
  tun.autoOutboundsInterface = optString(json, "autoOutboundsInterface");
  tun.includeAllNetworks = optBool(json, "includeAllNetworks");
  tun.excludeLocalNetworks = optBool(json, "excludeLocalNetworks");
  tun.excludeCellularServices = optBool(json, "excludeCellularServices");
  tun.excludeAPNs = optBool(json, "excludeAPNs");
  tun.excludeDeviceCommunication = optBool(json, "excludeDeviceCommunication");
  tun.excludedRoutes = optStringList(json, "excludedRoutes");
  tun.hideVpnIcon = optBool(json, "hideVpnIcon");
  tun.onDemandEnabled = optBool(json, "onDemandEnabled");
  if (auto rules = optArray(json, "onDemandRules")) {
    std::vector<OnDemandRule> list;
    for (const auto& item : *rules) {
      // OnDemandRule::fromJson makes the same test, but checking here lets the error name the key
      // that holds the bad item.
      if (!item.is_object()) json_fields::wrongType("onDemandRules", "a list of objects");
      list.push_back(OnDemandRule::fromJson(item));
    }
    tun.onDemandRules = std::move(list);
  }
  tun.perAppVPNMode = optString(json, "perAppVPNMode");
  tun.allowAppList = optStringList(json, "allowAppList");
  tun.disallowAppList = optStringList(json, "disallowAppList");
  return tun;
}

Json StartVpnRequest::toJson() const {
  Json json = Json::object();
  // Only a null tun leaves the key out; an engaged tun with no members set is written as "tun": {}
  // and reads back engaged.
  if (tun) json["tun"] = tun->toJson();
  putIf(json, "socksPort", socksPort);
  putIf(json, "metricsPort", metricsPort);
  putIf(json, "coreInvokeText", coreInvokeText);
  putIf(json, "snapshotToken", snapshotToken);
  putIf(json, "metadataJson", metadataJson);
  putIf(json, "runDirectory", runDirectory);
  return json;
}

StartVpnRequest StartVpnRequest::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("StartVpnRequest must be an object");
  StartVpnRequest request;
  if (auto tun = optObject(json, "tun")) request.tun = TunJson::fromJson(*tun);
  request.socksPort = optString(json, "socksPort");
  request.metricsPort = optString(json, "metricsPort");
  request.coreInvokeText = optString(json, "coreInvokeText");
  request.snapshotToken = optString(json, "snapshotToken");
  request.metadataJson = optString(json, "metadataJson");
  request.runDirectory = optString(json, "runDirectory");
  return request;
}

}  // namespace tovik
