#pragma once

// Payload of countGeoData: a routing-data file name, its type text and the folder that holds it.

#include <string>

#include "core/tools/json.h"

namespace tovik {

struct CountGeoDataRequest {
  std::string name;
  std::string geoType;
  std::string datDir;

  static CountGeoDataRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const CountGeoDataRequest&) const = default;
};

}  // namespace tovik
