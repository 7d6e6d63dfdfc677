#pragma once

// The network interfaces the core may send its outbound traffic through, leaving out the
// application's own tunnel, with the one that carries the IPv4 default route marked. The
// listing and the route query are injected so both platforms' rules can be tested here.

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/advanced/tunnel/default_route.h"
#include "service/advanced/tunnel/outbound_interface_option.h"
#include "service/connect/connection_platform.h"

namespace tovik {

class OutboundInterfaceQuery {
 public:
  struct Dependencies {
    // Default: the running platform.
    std::optional<ConnectionPlatform> platform;
    // The system's interfaces of every address family; its failure reaches the caller.
    // Default: the operating system's list.
    std::function<std::vector<SystemNetworkInterface>()> listInterfaces;
    // The interface of the default route, or none. Default: the kernel's route table on
    // Linux, PowerShell's route query through `runner` on Windows.
    std::function<QCoro::Task<std::optional<std::string>>()> currentInterface;
    // Runs the Windows route query. Default: the program run directly.
    ProgramRunner runner;
  };

  explicit OutboundInterfaceQuery(Dependencies dependencies = {});

  // Interfaces with at least one IPv4 or IPv6 address that is neither loopback, link-local
  // nor multicast; loopback and link-local addresses are left out of each list.
  QCoro::Task<std::vector<SystemNetworkInterface>> queryInterfaceList() const;
  // Without the tunnel "VelmoraTun" and any interface holding the tunnel's 198.18.0.1 or fc00::1.
  QCoro::Task<std::vector<SystemNetworkInterface>> queryXrayOutboundInterfaceList() const;
  // One option per candidate, the default-route interface marked by exact name.
  QCoro::Task<std::vector<OutboundInterfaceOption>> queryXrayOutboundInterfaces() const;

  // The operating system's interfaces as listed (Qt's view), names in the form the platform's
  // route query uses.
  static std::vector<SystemNetworkInterface> systemInterfaces(ConnectionPlatform platform);

 private:
  QCoro::Task<std::optional<std::string>> currentInternetInterface_() const;

  ConnectionPlatform platform_;
  std::function<std::vector<SystemNetworkInterface>()> listInterfaces_;
  std::function<QCoro::Task<std::optional<std::string>>()> currentInterface_;
  ProgramRunner runner_;
};

}  // namespace tovik
