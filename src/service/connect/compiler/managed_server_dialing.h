#pragma once

// Writes the user's server dialing choice (domain strategy, happy eyeballs) into the socket
// options of the proxy outbounds of a normal connection, pins them to the outbound interface,
// and collects the server domain names that must be resolved outside the proxy.

#include <optional>
#include <string>
#include <vector>

#include "core/model/xray_dns.h"
#include "core/tools/json.h"
#include "service/connect/server_dialing_settings.h"

namespace tovik::ManagedServerDialing {

// Changes the outbounds in place; returns the collected domain names in the order met.
std::vector<std::string> apply(const std::optional<std::string>& interfaceName, std::vector<Json>& outbounds,
                               const EffectiveServerDialing& dialing);

// The DNS servers that resolve those names through the tunnel DNS addresses.
std::vector<XrayDnsServer> bootstrapServers(const std::vector<std::string>& domains, const std::string& tunDnsIpv4,
                                            bool ipv6, const std::string& tunDnsIpv6);

// The host name a server address needs resolved: trimmed, brackets and one trailing dot
// removed, lower case; none for IP addresses and empty names.
std::optional<std::string> serverDomain(const std::string& address);

}  // namespace tovik::ManagedServerDialing
