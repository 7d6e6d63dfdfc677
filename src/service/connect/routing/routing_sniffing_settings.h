#pragma once

// Traffic sniffing of the tunnel inbound. The overridden destinations are fixed (HTTP, TLS,
// QUIC, and fake DNS when it is on), so only the three switches are stored.

#include <optional>

#include "core/model/xray_inbound.h"
#include "core/tools/json.h"

namespace tovik {

struct RoutingSniffingSettings {
  bool enabled = true;
  bool routeOnly = false;
  bool metadataOnly = false;

  static RoutingSniffingSettings fromJson(const Json& json);
  Json toJson() const;

  // The inbound's sniffing object. Off shortens to {"enabled": false} unless forStorage,
  // where the stored placeholder always keeps every member.
  XrayInboundSniffing toXraySniffing(bool fakeDns, bool forStorage = false) const;
  Json effectiveJson(bool fakeDns) const;

  // Reads a stored placeholder (absent: none); fails with a JsonDiagnostic when its
  // destinations are not exactly the managed ones.
  static RoutingSniffingSettings fromXraySniffing(const std::optional<XrayInboundSniffing>& sniffing);

  bool operator==(const RoutingSniffingSettings&) const = default;
};

}  // namespace tovik
