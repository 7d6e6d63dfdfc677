/*
 * Builds the generated DNS, freedom and blackhole outbounds as plain values. The optional
 * arguments decide whether stream settings are attached at all.
 */
#include "service/connect/runtime_outbounds.h"

namespace tovik {

XrayOutbound createDnsOutbound(const std::optional<std::string>& dialerProxy, const std::string& tag,
                               bool returnNonAddress) {
  Json settings = Json::object();
  settings["rewriteNetwork"] = "tcp";
  // The second rule names no query type and so matches whatever is left. It has to stay after the
  // "1,28" rule, or address queries would not be hijacked.
  settings["rules"] = Json::array({XrayOutboundDnsRule{"hijack", "1,28"}.toJson(),
                                   XrayOutboundDnsRule{returnNonAddress ? "return" : "direct", std::nullopt}.toJson()});
  XrayOutbound outbound{tag, "dns", std::move(settings), std::nullopt};
  // Only one sockopt slot is filled here, the dialer proxy. The other is the interface name that
  // createFreedomOutbound sets.
  if (dialerProxy) outbound.streamSettings = XrayStreamSettings{XraySockopt{*dialerProxy, std::nullopt}, std::nullopt};
  return outbound;
}

XrayOutbound createFreedomOutbound(const std::string& tag, const std::optional<std::string>& interfaceName) {
  XrayOutbound outbound{tag, "freedom", std::nullopt, std::nullopt};
  if (interfaceName)
    outbound.streamSettings = XrayStreamSettings{XraySockopt{std::nullopt, *interfaceName}, std::nullopt};
  return outbound;
}

XrayOutbound createBlackholeOutbound() { return XrayOutbound{"block", "blackhole", std::nullopt, std::nullopt}; }

}  // namespace tovik
