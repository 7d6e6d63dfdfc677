#include "pages/advanced/tunnel/tunnel_page_routes.h"

#include "core/ffi/app_host_api.h"
#include "pages/advanced/platform/android_pages.h"
#include "pages/advanced/platform/apple_pages.h"
#include "pages/advanced/tunnel/tunnel_pages.h"

namespace tovik {

PolicyEditorContext policyEditorContextOf(const PageServices& services) {
  PolicyEditorContext context;
  context.service = &services.policyEditor();
  context.coordinator = &services.coordinator();
  if (const ServiceGetter<AppHostApi> host = services.hostApi) {
    context.installedApps = [host] { return host().getInstalledApps(); };
    context.appleCapabilities = [host] { return host().appleVpnCapabilities(); };
  }
  return context;
}

void registerTunnelPageRoutes(AppRouteList& routes, const PageServices& services) {
  const auto page = [&routes, services](AppPageDestination destination, auto make) {
    routes.registerRequired<TunnelDetailParams>(destination,
                                                [services, make](const TunnelDetailParams& params) -> QWidget* {
                                                  return make(policyEditorContextOf(services), params.draft.copy());
                                                });
  };
  page(AppPageDestination::tunnelDns,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new TunnelDnsPage(c, d); });
  page(AppPageDestination::tunnelNetwork,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new TunnelNetworkPage(c, d); });
  page(AppPageDestination::outboundInterface,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new OutboundInterfacePage(c, d); });
  page(AppPageDestination::windowsVpn,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new WindowsVpnPage(c, d); });
  page(AppPageDestination::androidVpn,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new AndroidVpnPage(c, d); });
  page(AppPageDestination::appleVpn, [](PolicyEditorContext c, PolicyEditorDraft d) { return new AppleVpnPage(c, d); });
  page(AppPageDestination::appleWifi,
       [](PolicyEditorContext c, PolicyEditorDraft d) { return new AppleWifiPage(c, d); });
  routes.registerRequired<AndroidAppsParams>(
      AppPageDestination::androidApps, [services](const AndroidAppsParams& params) {
        return new AndroidAppsPage(params.filter, params.packages, policyEditorContextOf(services).installedApps);
      });
  // The external automation page has no route in this build: nothing opens it.
}

}  // namespace tovik
