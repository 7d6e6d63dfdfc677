#pragma once

// The three pages shown for the advanced, tunnel and Xray routes. They connect the navigation
// requests of the advanced screens to routed destinations, so those screens never name a
// location; until the screens exist their bodies stand in as plain pages.

#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/routes/app_page_destination.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"

namespace tovik {

// The tunnel pane's detail pages.
enum class TunnelDestination { dns, network, apple, android, windows, interface };

AppPageDestination tunnelDetailDestination(TunnelDestination destination);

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

// Registers the three pages in the route list.
void registerAdvancedRootRoutes(AppRouteList& list);

}  // namespace tovik
