#pragma once

// Fake-DNS detection and the address pools a configuration needs when it uses fake DNS.

#include <optional>
#include <vector>

#include "core/model/xray_dns.h"
#include "core/tools/json.h"

namespace tovik {

struct FakeDns {
  // A text equal to "fakedns", ignoring case.
  static bool isAddress(const Json& value);
  // Whether a complete raw configuration uses fake DNS: a non-null top-level "fakedns" key
  // (any case), or a fake-DNS server in "dns"."servers".
  static bool usedByRaw(const Json& configuration);
  // Whether a DNS section (none for no section) has a fake-DNS server.
  static bool usesServer(const std::optional<XrayDns>& dns);
  // The IPv4 and IPv6 pools when the section uses fake DNS; none otherwise, and the
  // "fakedns" section is then left out.
  static std::optional<std::vector<XrayFakeDns>> poolsFor(const XrayDns& dns);
};

}  // namespace tovik
