#pragma once

// A transfer document after reading: its kind, name, the routing-data sources its manifest
// names, the parsed route (none for an Xray configuration) and the source it came from.

#include <memory>
#include <string>
#include <vector>

#include "service/advanced/xray/geodata/rules/geo_data_input.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/shared/share/transfer/configuration_source.h"

namespace tovik {

struct ConfigurationContent {
  ConfigurationKind kind = ConfigurationKind::raw;
  std::string text;  // the route's encoded form, or the source's text
  std::string name;
  std::vector<GeoDataInput> inputs;
  std::shared_ptr<const RoutingConfiguration> configuration;
  ConfigurationSource source;
};

}  // namespace tovik
