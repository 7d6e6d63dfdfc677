/*
 * Builds the inbounds through which traffic enters the core: TUN, or SOCKS in its place, and the
 * LAN proxy. Both SOCKS forms share socksInbound and differ in address, port and tag. TUN and its
 * SOCKS substitute carry the same tag, so the metrics reader finds the counters under one name
 * whichever is used.
 */
#include "service/connect/runtime_inbounds.h"

namespace tovik {
namespace {

XrayInbound socksInbound(const char* listen, std::string port, const char* tag, bool fakeDns,
                         const RoutingSniffingSettings& sniffing) {
  XrayInbound inbound;
  inbound.listen = listen;
  inbound.port = std::move(port);
  inbound.protocol = "socks";
  inbound.settings = XrayInboundSocksSettings{}.toJson();
  inbound.tag = tag;
  inbound.sniffing = sniffing.toXraySniffing(fakeDns);
  return inbound;
}

}  // namespace

XrayInbound createTunInbound(bool fakeDns, const TunInboundOptions& options) {
  XrayInboundTunSettings settings;
  // Options that were not given are handed on as empty optionals, not replaced by defaults here.
  settings.gateway = options.gateway;
  settings.dns = options.dns;
  settings.autoSystemRoutingTable = options.autoSystemRoutingTable;
  settings.autoOutboundsInterface = options.autoOutboundsInterface;
  settings.autoSystemWfpBlockLeak = options.autoSystemWfpBlockLeak;

  XrayInbound inbound;
  inbound.listen = "127.0.0.1";
  inbound.protocol = "tun";
  inbound.settings = settings.toJson();
  inbound.tag = "tunIn";
  inbound.sniffing = options.sniffing.toXraySniffing(fakeDns);
  return inbound;
}

XrayInbound createSocksInbound(const std::string& port, bool fakeDns, const RoutingSniffingSettings& sniffing) {
  return socksInbound("127.0.0.1", port, "tunIn", fakeDns, sniffing);
}

XrayInbound createLanProxyInbound(int port, bool fakeDns, const RoutingSniffingSettings& sniffing) {
  return socksInbound("0.0.0.0", std::to_string(port), "app-lan-proxy", fakeDns, sniffing);
}

}  // namespace tovik
