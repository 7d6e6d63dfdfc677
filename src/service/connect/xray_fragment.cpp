/*
 * Detects the fragment outbound, routes entry servers through it and supplies its default form.
 * The tag "fragment" links the three: it is what matches() looks for, what entries dial through
 * and what the default carries.
 */
#include "service/connect/xray_fragment.h"

#include <algorithm>

#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

bool XrayFragment::matches(const Json& outbound) {
  if (!outbound.is_object()) return false;
  const auto tag = outbound.find("tag");
  const auto protocol = outbound.find("protocol");
  // Both fields must match, so another protocol tagged "fragment" is not accepted.
  return tag != outbound.end() && *tag == "fragment" && protocol != outbound.end() && *protocol == "freedom";
}

std::vector<Json> XrayFragment::connectEntries(const std::vector<Json>& entries, const std::vector<Json>& others) {
  std::vector<Json> copies = entries;
  // Without a matching outbound the copies stay unchanged, as their dialer proxy would name a tag
  // that does not exist.
  if (std::any_of(others.begin(), others.end(), matches)) {
    for (Json& copy : copies) setOutboundDialerProxy(copy, "fragment");
  }
  return copies;
}

Json XrayFragment::defaultOutbound() {
  Json settings = Json::object();
  settings["packets"] = "tlshello";
  settings["length"] = "100-200";
  settings["delay"] = "10-20";
  Json mask = Json::object();
  mask["type"] = "fragment";
  mask["settings"] = std::move(settings);
  Json outbound = Json::object();
  outbound["tag"] = "fragment";
  outbound["protocol"] = "freedom";
  outbound["streamSettings"] = Json{{"finalmask", Json{{"tcp", Json::array({std::move(mask)})}}}};
  return outbound;
}

}  // namespace tovik
