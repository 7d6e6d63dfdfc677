/*
 * Converts the server dialing choice between JSON, enum and the form the core takes. Parsing and
 * writing share one name table. effective() then combines the stored choice with whether IPv6 is
 * enabled, so the stored settings stay unchanged when IPv6 is switched.
 */
#include "service/connect/server_dialing_settings.h"

#include <array>

#include "core/tools/json_fields.h"

namespace tovik {
namespace {

// Indexed by the enum's numeric value, so both must keep the same order: index 4 is "ipv4First"
// and ServerDomainStrategy::ipv4First. The names are also the stored form, so renaming one makes
// older documents read as system.
constexpr std::array<std::string_view, 6> kDialingNames = {"system", "useIp", "ipv4", "ipv6", "ipv4First", "ipv6First"};

}  // namespace

std::string_view serverDomainStrategyName(ServerDomainStrategy strategy) {
  return kDialingNames[static_cast<std::size_t>(strategy)];
}

std::string toString(ServerDomainStrategy strategy) {
  return "ServerDomainStrategy." + std::string(serverDomainStrategyName(strategy));
}

std::optional<ServerDomainStrategy> serverDomainStrategyFromName(std::string_view name) {
  for (std::size_t i = 0; i < kDialingNames.size(); ++i) {
    if (kDialingNames[i] == name) return static_cast<ServerDomainStrategy>(i);
  }
  return std::nullopt;
}

Json EffectiveServerDialing::toJson() const {
  Json json = Json::object();
  json["domainStrategy"] = domainStrategy;
  json["happyEyeballs"] = happyEyeballs;
  return json;
}

ServerDialingSettings ServerDialingSettings::fromJson(const Json& json) {
  ServerDialingSettings settings;
  if (const Json* value = json_fields::member(json, "domainStrategy"); value && value->is_string()) {
    settings.domainStrategy =
        serverDomainStrategyFromName(value->get_ref<const std::string&>()).value_or(ServerDomainStrategy::system);
  }
  settings.happyEyeballs = json_fields::optBool(json, "happyEyeballs").value_or(false);
  return settings;
}

Json ServerDialingSettings::toJson() const {
  Json json = Json::object();
  json["domainStrategy"] = std::string(serverDomainStrategyName(domainStrategy));
  json["happyEyeballs"] = happyEyeballs;
  return json;
}

// Happy eyeballs survives only with IPv6 enabled and a system or useIp strategy. For example,
// system with happyEyeballs gives {"UseIP", true} with IPv6 and {"AsIs", false} without.
EffectiveServerDialing ServerDialingSettings::effective(bool ipv6Enabled) const {
  if (domainStrategy == ServerDomainStrategy::system) {
    if (ipv6Enabled && happyEyeballs) return {"UseIP", true};
    return {"AsIs", false};
  }
  // Without IPv6 each remaining choice becomes UseIPv4, even ipv6 and ipv6First.
  if (!ipv6Enabled) return {"UseIPv4", false};
  switch (domainStrategy) {
    case ServerDomainStrategy::useIp: return {"UseIP", happyEyeballs};
    case ServerDomainStrategy::ipv4: return {"UseIPv4", false};
    case ServerDomainStrategy::ipv6: return {"UseIPv6", false};
    case ServerDomainStrategy::ipv4First: return {"UseIPv4v6", false};
    case ServerDomainStrategy::ipv6First: return {"UseIPv6v4", false};
    case ServerDomainStrategy::system: break;
  }
  // Reached only by a value outside the enum, as system has returned above.
  return {"AsIs", false};
}

}  // namespace tovik
