#pragma once

// The custom routing-data files a configuration refers to ("ext:<file>.dat:<list>", in IP
// positions optionally after "!"), each with the kind of list its position needs, in the order
// first met. The two default files are never listed.

#include <string>
#include <utility>
#include <vector>

#include "core/model/geo_data_type.h"
#include "core/tools/json.h"

namespace tovik::configuration_transfer {

using GeoDataReferences = std::vector<std::pair<std::string, GeoDataType>>;

// FormatError "A Geodata file cannot have two types" or "Invalid custom Geodata filename".
GeoDataReferences geoDataReferences(const Json& configuration);

}  // namespace tovik::configuration_transfer
