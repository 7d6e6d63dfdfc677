#pragma once

// Routing-data files (geoip and geosite lists in protobuf form): counting their entries.

#include "json_input.h"

#include <string>
#include <string_view>

namespace tovik::corelib {

// {"codes":[{"code","ruleCount"}...],"categoryCount","ruleCount"} of a list held in memory.
// CoreError for malformed data or a list without entries.
Json countGeoList(std::string_view bytes);

// Reads <datDir>/<name>.dat, counts it and writes the index <datDir>/<name>.json beside it.
void countGeoDataFile(const std::string& name, const std::string& geoType, const std::string& datDir);

}  // namespace tovik::corelib
