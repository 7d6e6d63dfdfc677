#include "service/connect/coordinator/geo_data_references.h"

#include <initializer_list>

namespace tovik {

namespace {

void addMatcher(const std::string& value, GeoDataKind kind, std::map<std::string, GeoDataKind>& out) {
  auto starts = [&](const char* prefix) { return value.rfind(prefix, 0) == 0; };
  if (starts("geosite:")) {
    out.emplace("geosite.dat", GeoDataKind::domain);
  } else if (starts("geoip:") || starts("!geoip:")) {
    out.emplace("geoip.dat", GeoDataKind::ip);
  } else if (starts("ext:") || starts("ext-domain:") || starts("ext-ip:")) {
    const std::size_t first = value.find(':');
    const std::size_t second = value.find(':', first + 1);
    if (second == std::string::npos) return;
    const std::string file = value.substr(first + 1, second - first - 1);
    if (file.empty()) return;
    GeoDataKind fileKind = kind;
    if (starts("ext-domain:")) fileKind = GeoDataKind::domain;
    if (starts("ext-ip:")) fileKind = GeoDataKind::ip;
    out.emplace(file, fileKind);
  }
}

void addList(const Json& object, std::initializer_list<const char*> keys, GeoDataKind kind,
             std::map<std::string, GeoDataKind>& out) {
  if (!object.is_object()) return;
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it == object.end()) continue;
    if (it->is_string()) addMatcher(it->get<std::string>(), kind, out);
    if (!it->is_array()) continue;
    for (const Json& item : *it) {
      if (item.is_string()) addMatcher(item.get<std::string>(), kind, out);
    }
  }
}

}  // namespace

std::map<std::string, GeoDataKind> geoDataReferences(const Json& configuration) {
  std::map<std::string, GeoDataKind> out;
  if (!configuration.is_object()) return out;
  const Json routing = configuration.value("routing", Json::object());
  if (routing.is_object() && routing.contains("rules") && routing["rules"].is_array()) {
    for (const Json& rule : routing["rules"]) {
      addList(rule, {"domain"}, GeoDataKind::domain, out);
      addList(rule, {"ip", "sourceIP", "source", "localIP"}, GeoDataKind::ip, out);
    }
  }
  const Json dns = configuration.value("dns", Json::object());
  if (dns.is_object()) {
    if (dns.contains("hosts") && dns["hosts"].is_object()) {
      for (const auto& [key, value] : dns["hosts"].items()) addMatcher(key, GeoDataKind::domain, out);
    }
    if (dns.contains("servers") && dns["servers"].is_array()) {
      for (const Json& server : dns["servers"]) {
        addList(server, {"domains"}, GeoDataKind::domain, out);
        addList(server, {"expectedIPs", "expectIPs", "unexpectedIPs"}, GeoDataKind::ip, out);
      }
    }
  }
  for (const char* list : {"inbounds", "outbounds"}) {
    if (!configuration.contains(list) || !configuration[list].is_array()) continue;
    for (const Json& bound : configuration[list]) {
      if (!bound.is_object()) continue;
      if (bound.contains("sniffing")) {
        addList(bound["sniffing"], {"domainsExcluded"}, GeoDataKind::domain, out);
        addList(bound["sniffing"], {"ipsExcluded"}, GeoDataKind::ip, out);
      }
      if (bound.contains("settings") && bound["settings"].is_object()) {
        addList(bound["settings"], {"domains", "domain"}, GeoDataKind::domain, out);
        addList(bound["settings"], {"ip", "ips"}, GeoDataKind::ip, out);
      }
    }
  }
  return out;
}

}  // namespace tovik
