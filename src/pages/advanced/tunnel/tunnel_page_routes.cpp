/*
 * Binds the tunnel and platform policy destinations to factories that build their pages. Each
 * factory asks for the policy services when it runs, not at registration, and hands the page its
 * own copy of the draft from the route's parameters. The app picker is the exception: it gets a
 * filter and a package list instead of a draft.
 */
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
  // The getter is copied into both callbacks and called only when they run. Without a getter the
  // callbacks are not assigned here, so a caller has to test them first.
  if (const ServiceGetter<AppHostApi> host = services.hostApi) {
    context.installedApps = [host] { return host().getInstalledApps(); };
    context.appleCapabilities = [host] { return host().appleVpnCapabilities(); };
  }
  return context;
}

void registerTunnelPageRoutes(AppRouteList& routes, const PageServices& services) {
  // The services are captured by value because the factories run after this function has returned;
  // the reference to the routes is used only during registration.
  const auto page = [&routes, services](AppPageDestination destination, auto make) {
    routes.registerRequired<TunnelDetailParams>(
        destination, [services, make](const TunnelDetailParams& params, QWidget* parent) -> QWidget* {
          // The copy keeps edits on the page away from the draft its opener holds.
          return make(policyEditorContextOf(services), params.draft.copy(), parent);
        });
  };
  using Draft = PolicyEditorDraft;
  page(AppPageDestination::tunnelDns,
       [](PolicyEditorContext c, Draft d, QWidget* parent) { return new TunnelDnsPage(c, d, parent); });
  page(AppPageDestination::tunnelNetwork,
       [](PolicyEditorContext c, Draft d, QWidget* parent) { return new TunnelNetworkPage(c, d, parent); });
  page(AppPageDestination::outboundInterface,
       [](PolicyEditorContext c, Draft d, QWidget* parent) { return new OutboundInterfacePage(c, d, parent); });
  page(AppPageDestination::windowsVpn,
       [](PolicyEditorContext c, Draft d, QWidget* parent) { return new WindowsVpnPage(c, d, parent); });
  page(AppPageDestination::androidVpn,
       [](PolicyEditorContext c, Draft d, QWidget* parent) { return new AndroidVpnPage(c, d, parent); });
  page(AppPageDestination::appleVpn,
       [](PolicyEditorContext c, Draft d, QWidget* parent) { return new AppleVpnPage(c, d, parent); });
  page(AppPageDestination::appleWifi,
       [](PolicyEditorContext c, Draft d, QWidget* parent) { return new AppleWifiPage(c, d, parent); });
  // Registered apart from the others because its parameters carry no draft; of the whole context
  // it needs only the installed apps callback.
  routes.registerRequired<AndroidAppsParams>(
      AppPageDestination::androidApps, [services](const AndroidAppsParams& params, QWidget* parent) {
        return new AndroidAppsPage(params.filter, params.packages, policyEditorContextOf(services).installedApps,
                                   parent);
      });
  // The external automation page has no route in this build: nothing opens it.
}

}  // namespace tovik
