#pragma once

// Turns one connection request into the single Xray configuration the core runs. Stateless
// and synchronous; every failure is raised before anything is produced. Four shapes, tried in
// order: a provider profile, a raw configuration (expert mode), an advanced custom route, and
// the normal shape built from single servers (smart, allVpn, basic custom).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/xray_inbound.h"
#include "core/model/xray_log.h"
#include "core/model/xray_policy.h"
#include "core/model/xray_routing.h"
#include "core/tools/json.h"
#include "service/connect/compiler/compiled_connection.h"
#include "service/connect/resolver/resolved_profile.h"
#include "service/connect/resolver/resolved_server.h"
#include "service/connect/compiler/runtime_options.h"
#include "service/connect/connection_settings.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/connect/routing/region_catalog.h"
#include "service/connect/routing/routing_sniffing_settings.h"
#include "service/connect/smart_routing_settings.h"

namespace tovik::ConnectionCompiler {

// `route` is the custom route (basic or advanced) or null.
CompiledConnection compile(const RoutingConfiguration* route, const std::vector<ResolvedServer>& entries,
                           const RuntimeOptions& options, const std::optional<Json>& raw, const RegionCatalog& regions,
                           const ConnectionSettings& settings,
                           const std::optional<ResolvedServer>& finalExit = std::nullopt,
                           const std::optional<ResolvedProfile>& profile = std::nullopt);

// The routing rules of smart mode.
std::vector<XrayRoutingRule> smartRules(const SmartRoutingSettings& smart, const RegionCatalog& regions);

// --- Pieces shared by the shapes.

// A copy of the server's outbound under the tag; servers that chain to another outbound are
// refused.
Json node(const ResolvedServer& server, const std::string& tag);
// Interface binding and domain-strategy removal for every outbound that dials out.
void applyOutboundPolicy(std::vector<Json>& outbounds, const RuntimeOptions& options, bool keepDomainStrategy);
XrayInbound runtimeInbound(const RuntimeOptions& options, bool fakeDns, const RoutingSniffingSettings& sniffing = {});
XrayLog runtimeLog(const RuntimeOptions& options);
XrayPolicySystem runtimeStatsPolicy();
// The routing-data directory the core reads ("dat" in the VPN data directory).
std::string datDirectory();
// The rules that keep LAN proxy clients away from this machine's own services: first names
// that resolve to loopback ("localhost" and its subdomains), then every address that reaches
// this host (loopback, the unspecified addresses, loopback written IPv4-mapped).
std::vector<XrayRoutingRule> lanLoopbackBlockRules();

// --- Complete configurations (raw, provider, advanced custom).

// Fails with "Raw configuration must be an object" for any other JSON value.
Json parseRawJson(std::string_view text);
// Whether a port value (a number, or a text of comma-separated ports and ranges) covers the port.
bool portIncludes(const Json& value, int port);
void validateLanProxyInbounds(const Json& inbounds, int lanProxyPort);
// The comparison form of a raw configuration under the options.
Json rawSemanticJson(const Json& raw, const RuntimeOptions& options);
// Default DNS, then the fitting without the LAN proxy.
Json fullRuntimeMap(const Json& configuration, const RuntimeOptions& options);
// Fits a complete configuration to the running system.
Json rawRuntimeMap(const Json& configuration, const RuntimeOptions& options, bool includeLanProxy = false);
// Inbounds other than the tunnel inbound listen on loopback only (used for provider profiles,
// which come from outside).
Json loopbackOnlyInbounds(const Json& configuration);

}  // namespace tovik::ConnectionCompiler
