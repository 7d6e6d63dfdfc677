#pragma once

// The index kept beside a routing-data file: what a valid one holds.

#include "core/model/xray_geo_list.h"
#include "core/tools/json.h"

namespace tovik {

inline constexpr const char* kInvalidGeoDataIndex = "Invalid Geodata index";

// The record of a decoded index document. FormatError "Invalid Geodata index" unless it is an
// object with members of the right types, positive category and entry counts, and a non-empty
// list of codes each with a non-empty code and a count that is not negative.
XrayGeoList validateGeoDataIndex(const Json& document);

}  // namespace tovik
