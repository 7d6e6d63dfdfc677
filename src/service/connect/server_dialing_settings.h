#pragma once

// How the core resolves the host names of the proxy servers it dials: the stored choice and
// the effective Xray form derived from it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/tools/json.h"

namespace tovik {

enum class ServerDomainStrategy { system, useIp, ipv4, ipv6, ipv4First, ipv6First };

// The stored name ("ipv4First") and the text form ("ServerDomainStrategy.ipv4First").
std::string_view serverDomainStrategyName(ServerDomainStrategy strategy);
std::string toString(ServerDomainStrategy strategy);
std::optional<ServerDomainStrategy> serverDomainStrategyFromName(std::string_view name);

struct EffectiveServerDialing {
  std::string domainStrategy;  // the Xray domain-strategy text
  bool happyEyeballs = false;

  Json toJson() const;
  bool operator==(const EffectiveServerDialing&) const = default;
};

struct ServerDialingSettings {
  ServerDomainStrategy domainStrategy = ServerDomainStrategy::system;
  bool happyEyeballs = false;

  // An absent, non-text or unknown strategy reads as system; a non-boolean "happyEyeballs"
  // fails with a type error.
  static ServerDialingSettings fromJson(const Json& json);
  Json toJson() const;
  EffectiveServerDialing effective(bool ipv6Enabled) const;

  bool operator==(const ServerDialingSettings&) const = default;
};

}  // namespace tovik

template <>
struct std::hash<tovik::EffectiveServerDialing> {
  std::size_t operator()(const tovik::EffectiveServerDialing& value) const noexcept {
    const std::size_t h = std::hash<std::string>{}(value.domainStrategy);
    return h ^ (std::hash<bool>{}(value.happyEyeballs) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
