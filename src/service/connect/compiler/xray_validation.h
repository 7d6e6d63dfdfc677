#pragma once

// The text handed to the core library's configuration test: logs off, statistics and metrics
// removed, the tunnel inbound replaced by a loopback SOCKS inbound, the routing-data directory
// set and the outbound interface stripped. All results are two-space indented JSON.

#include <string>
#include <vector>

#include "core/model/xray_json.h"
#include "core/tools/json.h"

namespace tovik::XrayValidation {

// A complete configuration after the tunnel adapter.
std::string full(const Json& configuration);
// A complete configuration as it stands.
std::string raw(const Json& configuration);
// A configuration built from typed records.
std::string normal(const XrayJson& configuration);
// Bare outbounds.
std::string nodes(const std::vector<Json>& outbounds);

}  // namespace tovik::XrayValidation
