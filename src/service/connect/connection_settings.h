#pragma once

// The connection part of the connection configuration: what to connect to and how traffic is
// routed.

#include <cstdint>
#include <optional>

#include "core/tools/json.h"
#include "service/connect/server_selection.h"
#include "service/connect/smart_routing_settings.h"
#include "service/connect/traffic_mode.h"

namespace tovik {

struct ConnectionSettings {
  bool expert = false;
  std::optional<std::int64_t> rawId{};
  ServerSelection selection{};
  std::optional<ServerSelection> rememberedOrdinarySelection{};
  TrafficMode trafficMode = TrafficMode::smart;
  std::optional<std::int64_t> customId{};
  SmartRoutingSettings smart{};

  // Type errors for wrongly typed members; an unknown "trafficMode" is an ArgumentError; a bad
  // remembered selection is dropped.
  static ConnectionSettings fromJson(const Json& json);
  Json toJson() const;

  // The number of entry servers needed; customRouteEntries is the chosen custom route's
  // entry count. Custom mode without it fails with the StateError "Custom route is required".
  std::int64_t requiredEntries(std::optional<std::int64_t> customRouteEntries) const;

  bool operator==(const ConnectionSettings&) const = default;
};

}  // namespace tovik
