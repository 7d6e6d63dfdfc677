#pragma once

// The facts of one run that a compiled configuration depends on: platform, ports, directories,
// tunnel DNS addresses, outbound interface, logging and server dialing.

#include <string>

#include "service/advanced/platform_policy/windows_vpn_policy.h"
#include "service/connect/connection_platform.h"
#include "service/connect/server_dialing_settings.h"

namespace tovik {

class RuntimeOptions {
 public:
  // The named constructor arguments.
  struct Fields {
    ConnectionPlatform platform = ConnectionPlatform::windows;
    WindowsMode windowsMode = WindowsMode::exe;
    std::string sessionDirectory;
    int metricsPort = 0;
    int socksPort = 0;
    bool lanProxyEnabled = false;
    int lanProxyPort = 11024;
    bool ipv6 = true;
    ServerDialingSettings dialing{};
    std::string tunDnsIpv4Address;
    std::string tunDnsIpv6Address;
    std::string interfaceName;
    bool logEnabled = false;
    bool logFilesSupported = true;
    std::string logLevel = "warning";
    bool dnsLog = false;
    std::string maskAddress;
  };

  // Fails with a FormatError: equal runtime ports, a LAN proxy port out of range or on a
  // runtime port, or no interface on windows and linux (checked in that order).
  explicit RuntimeOptions(Fields fields);

  const Fields& fields() const { return fields_; }
  ConnectionPlatform platform() const { return fields_.platform; }
  bool msix() const {
    return fields_.platform == ConnectionPlatform::windows && fields_.windowsMode == WindowsMode::msix;
  }
  // Windows and linux bind proxy traffic to the outbound interface.
  bool bindsInterface() const {
    return fields_.platform == ConnectionPlatform::windows || fields_.platform == ConnectionPlatform::linux;
  }

 private:
  Fields fields_;
};

}  // namespace tovik
