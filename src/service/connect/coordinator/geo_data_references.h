#pragma once

// The routing-data files a compiled Xray configuration refers to: "geosite:" and "geoip:"
// matchers name the default files, "ext:<file>:<code>" and "ext-domain:"/"ext-ip:" name a file of
// their own.

#include <map>
#include <string>

#include "core/tools/json.h"

namespace tovik {

enum class GeoDataKind { domain, ip };

std::map<std::string, GeoDataKind> geoDataReferences(const Json& configuration);

}  // namespace tovik
