#pragma once

// The checks that must pass before the core can run on this platform: the runtime files (once,
// at start-up) and the outbound network interface the core binds its traffic to (at every
// preparation). Windows and Linux have their own rules; other platforms check nothing.

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/tools/json.h"
#include "service/advanced/tunnel/outbound_interface_option.h"
#include "service/connect/connection_platform.h"

namespace tovik {

enum class ConnectionPlatformRequirementFailure { outboundInterfaceRequired, outboundInterfaceUnavailable };

class ConnectionPlatformRequirementException : public std::exception {
 public:
  explicit ConnectionPlatformRequirementException(ConnectionPlatformRequirementFailure failure);
  ConnectionPlatformRequirementFailure failure() const { return failure_; }
  // "interfaceRequired" or "interfaceUnavailable".
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  ConnectionPlatformRequirementFailure failure_;
  std::string reason_;
};

class ConnectionPlatformRequirements {
 public:
  // What the Linux runtime check reads. The core's path and the capability reader come from
  // the Linux platform code, which the composition root passes in; without them the check
  // fails (no core, no capabilities).
  struct LinuxProbe {
    QString corePath;
    QString tunDevicePath = QStringLiteral("/dev/net/tun");
    QString processStatusPath = QStringLiteral("/proc/self/status");
    // Whether the file carries cap_net_admin and cap_net_raw as effective file capabilities,
    // read from the file itself (no external tool).
    std::function<bool(const QString& path)> hasNetworkCapabilities;
  };

  struct Dependencies {
    std::optional<ConnectionPlatform> platform;                          // default: the running platform
    std::function<QCoro::Task<std::set<std::string>>()> interfaceNames;  // default: the candidates' names
    std::function<QCoro::Task<std::vector<OutboundInterfaceOption>>()> interfaceOptions;  // default: the query
    QString windowsRuntimeFolder;  // default: the folder of the running program
    LinuxProbe linuxProbe;
  };

  ConnectionPlatformRequirements();
  explicit ConnectionPlatformRequirements(Dependencies dependencies);

  ConnectionPlatform platform() const { return platform_; }

  // A StateError naming what is missing.
  QCoro::Task<void> ensureRuntime() const;
  // An empty choice becomes the default-route interface, else the first option.
  QCoro::Task<std::string> resolveOutboundInterface(std::string name) const;
  // ConnectionPlatformRequirementException when the name is blank or not a current interface.
  QCoro::Task<void> ensureOutboundInterface(std::string name) const;

 private:
  void ensureLinuxRuntime() const;

  ConnectionPlatform platform_;
  std::function<QCoro::Task<std::set<std::string>>()> interfaceNames_;
  std::function<QCoro::Task<std::vector<OutboundInterfaceOption>>()> interfaceOptions_;
  QString windowsRuntimeFolder_;
  LinuxProbe linuxProbe_;
};

// For complete configurations: when an interface is required, a DNS server whose address is a
// URL with a scheme ending in "+local" would bypass it and fails with the FormatError "Local DNS
// URLs cannot use the required network interface".
void validateLocalDnsNetworkPolicy(const Json& configuration, bool interfaceRequired);

}  // namespace tovik
