#pragma once

// What the routing page shows: the stored connection configuration (none before the first
// read), the custom routes with their parsed configurations or read errors, whether a complete
// configuration carries its own routing, a running action, and the last failures.

#include <QString>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/routing_profile_row.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/routing/routing_configuration.h"

namespace tovik {

struct RoutingPageState {
  std::optional<ConnectionConfiguration> configuration;
  std::vector<RoutingProfileData> profiles;  // ordered by id
  std::map<std::int64_t, std::shared_ptr<const RoutingConfiguration>> profileConfigurations;
  std::map<std::int64_t, std::exception_ptr> profileErrors;
  bool completeConfiguration = false;
  bool busy = false;
  bool failed = false;
  std::optional<QString> error;  // the last failed action
  std::exception_ptr failure;    // the last failed load or read

  bool operator==(const RoutingPageState& other) const {
    const bool configurations = configuration.has_value() == other.configuration.has_value() &&
                                (!configuration || configuration->encode() == other.configuration->encode());
    return configurations && profiles == other.profiles && profileConfigurations == other.profileConfigurations &&
           profileErrors == other.profileErrors && completeConfiguration == other.completeConfiguration &&
           busy == other.busy && failed == other.failed && error == other.error && failure == other.failure;
  }
};

}  // namespace tovik
