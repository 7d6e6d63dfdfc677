#pragma once

// Routing-data files (geoip and geosite lists in protobuf form): counting their entries.

#include "json_input.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik::corelib {

// At most this many lists and this many bytes per code: an index of plain codes then stays
// below the 32 MiB that the application reads of an index file.
inline constexpr std::size_t kMaxGeoLists = 100'000;
inline constexpr std::size_t kMaxGeoCodeBytes = 256;

// {"codes":[{"code","ruleCount"}...],"categoryCount","ruleCount"} of a list held in memory.
// CoreError for malformed data (past the bounds above too) or a list without entries.
Json countGeoList(std::string_view bytes);

// Reads <datDir>/<name>.dat, counts it and writes the index <datDir>/<name>.json beside it.
void countGeoDataFile(const std::string& name, const std::string& geoType, const std::string& datDir);

}  // namespace tovik::corelib
