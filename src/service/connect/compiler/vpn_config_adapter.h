#pragma once

// Gives a complete configuration (a raw configuration, or a provider profile after its own
// adapter) the application's tunnel inbound "tunIn" and a route for the tunnel's DNS traffic,
// and, when it has no DNS servers, default servers that resolve directly.

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik::VpnConfigAdapter {

// Adapting an adapted configuration changes nothing more. The input is never changed.
Json adapt(const Json& configuration, const std::string& dnsOutboundTag = "app-vpn-dns");

Json withDefaultDns(const Json& configuration, const std::string& tunDnsIpv4,
                    const std::optional<std::string>& tunDnsIpv6 = std::nullopt);

}  // namespace tovik::VpnConfigAdapter

namespace tovik::RemnawaveAdapter {

// Turns a provider profile's TUN inbound into "tunIn" (or adds one), lets rules of its local
// SOCKS and HTTP inbounds apply to the tunnel too, adds "direct" and "block" when missing,
// then adapts it with the DNS outbound tag "app-remna-dns".
Json adapt(const Json& configuration);

}  // namespace tovik::RemnawaveAdapter
