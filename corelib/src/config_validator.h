#pragma once

// A structural check of an Xray configuration, strict where the core is strict.

#include "json_input.h"

#include <string>
#include <string_view>

namespace tovik::corelib {

// The empty text for a valid configuration, else one message that names the member's path
// ("outbounds[1].settings.vnext[0].port: ...").
std::string validateXrayConfigText(std::string_view text);
std::string validateXrayConfig(const Json& config);

}  // namespace tovik::corelib
