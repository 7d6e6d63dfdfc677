/*
 * Two plain switches turn a tunnel destination into the short name used in its row's object name
 * and into the page that opens for it. Neither keeps any state, and a value outside the enum falls
 * back to the DNS entry in both.
 */
#include "pages/advanced/policy/tunnel_destination.h"

namespace tovik {

const char* tunnelDestinationName(TunnelDestination destination) {
  switch (destination) {
    case TunnelDestination::dns: return "dns";
    case TunnelDestination::network: return "network";
    case TunnelDestination::apple: return "apple";
    case TunnelDestination::android: return "android";
    case TunnelDestination::windows: return "windows";
    case TunnelDestination::interface: return "interface";
  }
  // The switch has no default label, so a compiler with switch warnings on can point out an
  // enumerator that has no case here.
  return "dns";
}

AppPageDestination tunnelDetailDestination(TunnelDestination destination) {
  switch (destination) {
    case TunnelDestination::dns: return AppPageDestination::tunnelDns;
    case TunnelDestination::network: return AppPageDestination::tunnelNetwork;
    case TunnelDestination::apple: return AppPageDestination::appleVpn;
    case TunnelDestination::android: return AppPageDestination::androidVpn;
    case TunnelDestination::windows: return AppPageDestination::windowsVpn;
    case TunnelDestination::interface: return AppPageDestination::outboundInterface;
  }
  return AppPageDestination::tunnelDns;
}

}  // namespace tovik
