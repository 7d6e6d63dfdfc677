#pragma once

// The three pages shown for the advanced, tunnel and Xray routes: the advanced page with its two
// tabs, the VPN tunnel pane under its own app bar, and the Xray runtime page under "Xray". They
// also connect the navigation requests of the advanced screens to routed destinations, so those
// screens never name a location.

#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/advanced/advanced_page.h"
#include "pages/advanced/policy/tunnel_destination.h"
#include "pages/routes/app_page_destination.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/routes/page_services.h"

namespace tovik {

// Pushes the detail page with the draft under the current branch; its yes/no result.
QCoro::Task<std::optional<bool>> openTunnelDetail(const QWidget* context, TunnelDestination destination,
                                                  PolicyEditorDraft draft);

// The nine navigation actions of the Xray runtime page, in its argument order.
struct XrayRuntimeActions {
  using Open = std::function<QCoro::Task<std::optional<QVariant>>(const QWidget* context)>;
  Open routingData, autoUpdate, ping;
  std::function<QCoro::Task<std::optional<QVariant>>(const QWidget*, ConfigFileViewerParams)> configFileViewer;
  Open xrayDiagnostics, xrayLogs, localApi;
  std::function<QCoro::Task<void>(const QWidget*)> lanProxy;
  Open serverDialing;
};
XrayRuntimeActions xrayRuntimeActions();

// Registers the three pages in the route list. The Xray tab and the Xray root page show what
// `xrayPane` builds (a plain placeholder without it). Without the database and coordinator
// getters the three pages stand in as plain pages (window tests that never open them).
void registerAdvancedRootRoutes(AppRouteList& list, const PageServices& services = {}, XrayPaneFactory xrayPane = {});

}  // namespace tovik
