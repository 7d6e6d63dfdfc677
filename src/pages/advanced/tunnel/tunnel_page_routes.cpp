#include "pages/advanced/tunnel/tunnel_page_routes.h"

#include "pages/advanced/tunnel/tunnel_pages.h"

namespace tovik {

void registerTunnelPageRoutes(AppRouteList& routes, std::function<PolicyEditorContext()> context) {
  const auto page = [&routes, context](AppPageDestination destination, auto make) {
    routes.registerRequired<TunnelDetailParams>(destination, [context, make](const TunnelDetailParams& params) -> QWidget* {
      return make(context(), params.draft.copy());
    });
  };
  page(AppPageDestination::tunnelDns, [](PolicyEditorContext c, PolicyEditorDraft d) { return new TunnelDnsPage(c, d); });
  page(AppPageDestination::tunnelNetwork,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new TunnelNetworkPage(c, d); });
  page(AppPageDestination::outboundInterface,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new OutboundInterfacePage(c, d); });
  page(AppPageDestination::windowsVpn, [](PolicyEditorContext c, PolicyEditorDraft d) { return new WindowsVpnPage(c, d); });
}

}  // namespace tovik
