/*
 * Builds the list of outbound interface choices in stages. The system's list is first cut down to
 * interfaces with a usable address, then the tunnel's own interface is removed, and finally the
 * rest are compared with the name of the current default-route interface. Each stage awaits the
 * one before it, and the sources of the list and of the route are functions chosen at
 * construction. The tasks read those members, so the query object must outlive them.
 */
#include "service/advanced/tunnel/outbound_interface_query.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <algorithm>

#include "core/constants/platform.h"
#include "core/model/xray_inbound.h"

namespace tovik {
namespace {

// Addresses that never serve as an outbound interface's own: loopback and link-local.
bool droppedFromList(const QHostAddress& address) { return address.isLoopback() || address.isLinkLocal(); }

// Stricter than droppedFromList: a multicast address may stay in an interface's list, but it does
// not make the interface eligible. Text that does not parse as an address has neither protocol and
// does not count either.
bool usable(const QHostAddress& address) {
  const auto protocol = address.protocol();
  if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol) return false;
  return !address.isLinkLocal() && !address.isLoopback() && !address.isMulticast();
}

// Parsed addresses are compared instead of text, so another spelling of the same IPv6 address
// still matches.
bool holdsTunnelAddress(const SystemNetworkInterface& interface) {
  const QHostAddress tunIPv4(QStringLiteral("198.18.0.1"));
  const QHostAddress tunIPv6(QStringLiteral("fc00::1"));
  return std::any_of(interface.addresses.begin(), interface.addresses.end(), [&](const std::string& text) {
    const QHostAddress address(QString::fromStdString(text));
    return address == tunIPv4 || address == tunIPv6;
  });
}

}  // namespace

// An empty currentInterface_ is kept as it is, because currentInternetInterface_ reads it as the
// sign to use the platform's own query. The other two functions get defaults here.
OutboundInterfaceQuery::OutboundInterfaceQuery(Dependencies d)
    : platform_(d.platform.value_or(runningConnectionPlatform())),
      listInterfaces_(std::move(d.listInterfaces)),
      currentInterface_(std::move(d.currentInterface)),
      runner_(d.runner ? std::move(d.runner) : ProgramRunner(runProgram)) {
  if (!listInterfaces_) {
    // The lambda captures a copy of the platform and not this object, so it stays valid if the
    // query is copied or moved.
    const ConnectionPlatform platform = platform_;
    listInterfaces_ = [platform] { return systemInterfaces(platform); };
  }
}

std::vector<SystemNetworkInterface> OutboundInterfaceQuery::systemInterfaces(ConnectionPlatform platform) {
  std::vector<SystemNetworkInterface> out;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    SystemNetworkInterface item;
    // Windows' route query names the adapter by its friendly name; Linux by the kernel's name.
    item.name =
        (platform == ConnectionPlatform::windows ? interface.humanReadableName() : interface.name()).toStdString();
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      QHostAddress address = entry.ip();
      // The scope is removed so that the text holds the bare address: "fe80::1%eth0" becomes
      // "fe80::1".
      address.setScopeId(QString());
      item.addresses.push_back(address.toString().toStdString());
    }
    out.push_back(std::move(item));
  }
  return out;
}

QCoro::Task<std::vector<SystemNetworkInterface>> OutboundInterfaceQuery::queryInterfaceList() const {
  std::vector<SystemNetworkInterface> kept;
  for (SystemNetworkInterface interface : listInterfaces_()) {
    std::vector<std::string> addresses;
    bool anyUsable = false;
    for (const std::string& text : interface.addresses) {
      const QHostAddress address(QString::fromStdString(text));
      if (droppedFromList(address)) continue;
      addresses.push_back(text);
      anyUsable = anyUsable || usable(address);
    }
    if (!anyUsable) continue;
    interface.addresses = std::move(addresses);
    kept.push_back(std::move(interface));
  }
  co_return kept;
}

QCoro::Task<std::vector<SystemNetworkInterface>> OutboundInterfaceQuery::queryXrayOutboundInterfaceList() const {
  std::vector<SystemNetworkInterface> all = co_await queryInterfaceList();
  std::vector<SystemNetworkInterface> candidates;
  for (SystemNetworkInterface& interface : all) {
    // Either sign is enough: the name catches the tunnel before it has an address, and the address
    // catches it under another name.
    if (interface.name == kTunInterfaceName || holdsTunnelAddress(interface)) continue;
    candidates.push_back(std::move(interface));
  }
  co_return candidates;
}

// An injected function wins on both platforms. Without one, Windows runs the route query and any
// other platform value reads the route table.
QCoro::Task<std::optional<std::string>> OutboundInterfaceQuery::currentInternetInterface_() const {
  if (currentInterface_) {
    std::optional<std::string> current = co_await currentInterface_();
    co_return current;
  }
  if (platform_ == ConnectionPlatform::windows) {
    std::optional<std::string> current = co_await windowsDefaultRouteInterface(runner_);
    co_return current;
  }
  std::optional<std::string> current = linuxDefaultRouteInterface();
  co_return current;
}

QCoro::Task<std::vector<OutboundInterfaceOption>> OutboundInterfaceQuery::queryXrayOutboundInterfaces() const {
  const std::vector<SystemNetworkInterface> candidates = co_await queryXrayOutboundInterfaceList();
  const std::optional<std::string> current = co_await currentInternetInterface_();
  std::vector<OutboundInterfaceOption> options;
  for (const SystemNetworkInterface& interface : candidates) {
    // No option is marked when the route is unknown or belongs to an interface already filtered
    // out, such as the tunnel. The comparison is case-sensitive.
    options.push_back({interface.name, interface.addresses, current && *current == interface.name});
  }
  co_return options;
}

}  // namespace tovik
