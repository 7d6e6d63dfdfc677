#pragma once

// The outbounds the engine creates itself.

#include <optional>
#include <string>

#include "core/model/xray_outbound.h"

namespace tovik {

// A DNS outbound: address queries (A, AAAA) go to the core's DNS module, all others take the
// second rule ("direct", or "return" to answer them empty).
XrayOutbound createDnsOutbound(const std::optional<std::string>& dialerProxy, const std::string& tag,
                               bool returnNonAddress = false);

XrayOutbound createFreedomOutbound(const std::string& tag,
                                   const std::optional<std::string>& interfaceName = std::nullopt);

// The "block" blackhole outbound.
XrayOutbound createBlackholeOutbound();

}  // namespace tovik
