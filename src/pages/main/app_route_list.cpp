/*
 * Holds the table of page destinations: which extra a route takes and which builder makes its
 * page. The constructor derives the entries from extraOf() and makes empty builder slots, which
 * setBuilder() fills later. accepts() checks an incoming extra against a route's spec, and build()
 * calls the registered builder or falls back to a placeholder, so a destination can be opened
 * before its page is registered. One process-wide instance carries it all.
 */
#include "pages/main/app_route_list.h"

#include <QStringList>
#include <cstdint>

#include "pages/main/placeholder_page.h"
#include "pages/main/route_params.h"
#include "service/connect/routing/custom/routing_rule_state.h"

namespace tovik {

namespace {

// The spec can keep a plain pointer, because typeid objects live until the program ends.
template <typename T>
RouteExtraSpec required() {
  return {RouteExtraUse::required, &typeid(T)};
}

template <typename T>
RouteExtraSpec optional() {
  return {RouteExtraUse::optional, &typeid(T)};
}

RouteExtraSpec extraOf(AppPageDestination destination) {
  using D = AppPageDestination;
  switch (destination) {
    case D::serverResource: return required<ServerResourceParams>();
    case D::sourceDetails: return required<ServerSourceParams>();
    // The extra holds just the pointer and does not own the controller.
    case D::serverManualGroups: return required<ServersController*>();
    case D::tunnelDns:
    case D::tunnelNetwork:
    case D::appleVpn:
    case D::appleWifi:
    case D::androidVpn:
    case D::windowsVpn:
    case D::outboundInterface: return required<PolicyEditorDraft>();
    case D::androidApps: return required<AndroidAppsArgument>();
    case D::routingDataFile:
    case D::serverEditor: return required<std::int64_t>();
    case D::serversImport: return optional<QString>();
    case D::serverGroup: return required<ServerGroupParams>();
    case D::manualServerOrder: return required<ManualOrderParams>();
    case D::serverFinalExitPicker: return required<ServerExitPickerParams>();
    case D::rawEditor:
    case D::customRouting:
    case D::advancedRouting: return optional<std::int64_t>();
    case D::directRegions: return optional<QStringList>();
    case D::customRule: return optional<RoutingRuleState>();
    case D::share: return required<SharePageParams>();
    case D::subscriptionEdit: return required<SubscriptionEditParams>();
    case D::logFile: return required<LogFileViewerParams>();
    case D::configFileViewer: return required<ConfigFileViewerParams>();
    // Destinations without a case get the default spec, so a new one that carries data needs its
    // own case above.
    default: return {};
  }
}

}  // namespace

bool RouteExtraSpec::accepts(const std::any& extra) const {
  switch (use) {
    case RouteExtraUse::none: return true;
    // The type must match exactly, as std::any converts nothing: a route that requires
    // std::int64_t refuses an int 5.
    case RouteExtraUse::required: return extra.has_value() && extra.type() == *type;
    case RouteExtraUse::optional: return !extra.has_value() || extra.type() == *type;
  }
  return false;
}

AppRouteList& AppRouteList::instance() {
  static AppRouteList list;
  return list;
}

AppRouteList::AppRouteList() {
  for (const auto destination : allPageDestinations()) {
    if (destination == AppPageDestination::appIcon) continue;
    entries_.push_back({destination, extraOf(destination)});
  }
  // Slots are indexed by enum value, so appIcon is counted here although it has no entry, and each
  // value must stay below this size.
  builders_.resize(allPageDestinations().size());
}

const AppRouteEntry& AppRouteList::entry(AppPageDestination destination) const {
  for (const auto& e : entries_) {
    if (e.destination == destination) return e;
  }
  // A destination without an entry, such as appIcon, gets the first entry instead of an error.
  return entries_.front();
}

bool AppRouteList::isScopedChild(AppPageDestination destination) {
  return destination != AppPageDestination::androidAutomation && destination != AppPageDestination::appIcon;
}

bool AppRouteList::isDialog(AppPageDestination destination) {
  return destination == AppPageDestination::share || destination == AppPageDestination::appUpdate;
}

void AppRouteList::setBuilder(AppPageDestination destination, PageBuilder builder) {
  // A second registration for the same destination replaces the first.
  builders_[static_cast<std::size_t>(destination)] = std::move(builder);
}

QWidget* AppRouteList::build(AppPageDestination destination, const RouteState& state) const {
  const auto& builder = builders_[static_cast<std::size_t>(destination)];
  if (builder) return builder(state);
  return new PlaceholderPage(destination);
}

}  // namespace tovik
