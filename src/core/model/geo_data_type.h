#pragma once

// The kind of a routing-data file. The code is what the database stores, what the core
// library's entry-count call receives and what backups carry.

#include <array>
#include <string>
#include <string_view>

namespace tovik {

enum class GeoDataType { domain, ip };

inline constexpr std::array<GeoDataType, 2> kGeoDataTypes = {GeoDataType::domain, GeoDataType::ip};

// "domain" or "ip".
const char* geoDataTypeCode(GeoDataType type);

// The value whose code is `code`; fails with the FormatError "Invalid Geodata type".
GeoDataType geoDataTypeFromCode(std::string_view code);

}  // namespace tovik
