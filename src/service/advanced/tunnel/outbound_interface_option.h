#pragma once

// A network interface the core may send its outbound traffic through.

#include <string>
#include <vector>

namespace tovik {

struct OutboundInterfaceOption {
  std::string name;                    // as the system lists it
  std::vector<std::string> addresses;  // textual addresses, in the system's order
  bool isCurrent = false;              // carries the preferred IPv4 default route

  bool operator==(const OutboundInterfaceOption&) const = default;
};

// One interface as the system lists it, before any filtering.
struct SystemNetworkInterface {
  std::string name;
  std::vector<std::string> addresses;

  bool operator==(const SystemNetworkInterface&) const = default;
};

}  // namespace tovik
