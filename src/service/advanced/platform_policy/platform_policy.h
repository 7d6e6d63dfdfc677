#pragma once

// The platform policy: how the tunnel sits on the machine (tunnel DNS, IPv6, server dialing,
// outbound interface, LAN proxy, core logging, and the per-platform sections). Every document
// is merged over the built-in defaults, type-checked key by key and normalised; the policy
// holds only the resulting canonical text.

#include <optional>
#include <string>

#include "core/bridge/native/start_vpn_request.h"
#include "core/tools/json.h"
#include "service/advanced/platform_policy/tunnel_dns_validation.h"
#include "service/advanced/platform_policy/windows_vpn_policy.h"
#include "service/connect/connection_platform.h"
#include "service/connect/server_dialing_settings.h"

namespace tovik {

class PlatformPolicy {
 public:
  // The default policy (the empty document read through fromJson).
  PlatformPolicy();

  // Fails with a FormatError carrying one of the fixed messages.
  static PlatformPolicy fromJson(const Json& input);
  // The built-in default document.
  static Json defaultDocument();

  // A fresh copy of the canonical document.
  Json toJson() const;
  const std::string& canonicalText() const { return text_; }

  bool ipv6Enabled() const;
  ServerDialingSettings dialing() const;
  std::string dnsIpv4Address() const;
  std::string dnsIpv6Address() const;
  std::string dnsServerName() const;
  std::string xrayOutboundInterfaceName() const;
  bool lanProxyEnabled() const;
  int lanProxyPort() const;
  bool logEnabled() const;
  std::string logLevel() const;
  bool recordDns() const;
  std::string maskAddress() const;  // "full" when addresses are masked, else ""

  // Throws TunnelDnsValidationException.
  void validateDns(ConnectionPlatform platform, std::optional<WindowsMode> mode = std::nullopt) const;
  // The tunnel settings of a start request; throws a FormatError.
  TunJson toTun(ConnectionPlatform platform) const;
  // The system-VPN policy of the packaged Windows mode; throws a FormatError.
  WindowsVpnPolicy toWindowsPolicy() const;

 private:
  explicit PlatformPolicy(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace tovik
