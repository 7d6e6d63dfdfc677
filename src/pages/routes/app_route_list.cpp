/*
 * Holds what each route accepts and how its page is built. Routed destinations start with a
 * declared extra and an empty builder, and registration later replaces the builder and, where
 * needed, the extra. Top pages live in a separate map by path and exist there only while
 * registered. Callers check a routed destination's extra before building it, whereas building a
 * top page checks the extra itself.
 */
#include "pages/routes/app_route_list.h"

#include "pages/routes/declared_route_extras.h"

namespace tovik {

namespace {

// The extra each route takes until its screen registers its own.
RouteExtraSpec declaredExtra(AppPageDestination destination) {
  using D = AppPageDestination;
  using S = RouteExtraSpec;
  switch (destination) {
    case D::serverResource: return S::required<ServerResourceParams>();
    case D::sourceDetails: return S::required<ServerSourceParams>();
    case D::serverManualGroups: return S::required<ServerManualGroupsParams>();
    // These detail pages share one extra type, so the type check cannot tell which of them a draft
    // was meant for.
    case D::tunnelDns:
    case D::tunnelNetwork:
    case D::appleVpn:
    case D::appleWifi:
    case D::androidVpn:
    case D::windowsVpn:
    case D::outboundInterface: return S::required<TunnelDetailParams>();
    case D::androidApps: return S::required<AndroidAppsParams>();
    case D::routingDataFile: return S::required<RoutingDataFileParams>();
    case D::serverEditor: return S::required<ServerEditorParams>();
    case D::serversImport: return S::optional<ServersImportParams>();
    case D::serverGroup: return S::required<ServerGroupParams>();
    case D::serverFinalExitPicker: return S::required<ServerExitPickerParams>();
    case D::customRouting: return S::optional<CustomRoutingParams>();
    case D::directRegions: return S::optional<DirectRegionsParams>();
    case D::customRule: return S::optional<CustomRuleParams>();
    case D::subscriptionEdit: return S::required<SubscriptionEditParams>();
    case D::logFile: return S::required<LogFileViewerParams>();
    case D::configFileViewer: return S::required<ConfigFileViewerParams>();
    // Registered by their screens: share, rawEditor, advancedRouting, manualServerOrder.
    default: return {};
  }
}

}  // namespace

// Created on the first call and kept for the rest of the process, so registrations and lookups
// work on the same list.
AppRouteList& AppRouteList::instance() {
  static AppRouteList list;
  return list;
}

AppRouteList::AppRouteList() {
  for (const auto destination : allPageDestinations()) {
    // Skipping appIcon leaves entries_ one shorter than the enum, which is why entries are found
    // by search and not by index.
    if (destination == AppPageDestination::appIcon) continue;
    entries_.push_back({destination, declaredExtra(destination)});
  }
  // Sized for every enum value, appIcon included, so a destination's number is always a valid
  // index. Each slot starts as an empty function.
  builders_.resize(allPageDestinations().size());
}

const AppRouteEntry& AppRouteList::entry(AppPageDestination destination) const {
  for (const auto& e : entries_) {
    if (e.destination == destination) return e;
  }
  // A destination without an entry, such as appIcon, gets the first one, connect, so the returned
  // reference is always valid.
  return entries_.front();
}

// Replaces the extra and the builder together, because a registered builder reads the extra as the
// type its spec promises.
void AppRouteList::setRoute(AppPageDestination destination, RouteExtraSpec spec, PageBuilder builder) {
  for (auto& e : entries_) {
    if (e.destination == destination) e.extra = spec;
  }
  builders_[static_cast<std::size_t>(destination)] = std::move(builder);
}

bool AppRouteList::isScopedChild(AppPageDestination destination) {
  return destination != AppPageDestination::androidAutomation && destination != AppPageDestination::appIcon;
}

bool AppRouteList::isDialog(AppPageDestination destination) {
  return destination == AppPageDestination::share || destination == AppPageDestination::appUpdate;
}

// Leaves the entry's extra as it was, so clearing a builder does not restore the declared extra if
// a screen has replaced it.
void AppRouteList::setBuilder(AppPageDestination destination, PageBuilder builder) {
  builders_[static_cast<std::size_t>(destination)] = std::move(builder);
}

// Does not check the extra. A builder from registerRequired dereferences it at once, so the caller
// must have had the entry's spec accept it first.
QWidget* AppRouteList::build(AppPageDestination destination, const RouteState& state) const {
  const auto& builder = builders_[static_cast<std::size_t>(destination)];
  return builder ? builder(state) : nullptr;
}

void AppRouteList::setTopBuilder(const QString& path, PageBuilder builder) {
  setTop(path, RouteExtraSpec{}, std::move(builder));
}

void AppRouteList::setTop(const QString& path, RouteExtraSpec spec, PageBuilder builder) {
  // Erasing drops the spec along with the builder, so topAccepts then answers true for this path
  // whatever the extra.
  if (!builder) {
    tops_.erase(path);
    return;
  }
  tops_[path] = TopRoute{spec, std::move(builder)};
}

bool AppRouteList::topAccepts(const QString& path, const RouteExtra& extra) const {
  const auto found = tops_.find(path);
  return found == tops_.end() || found->second.extra.accepts(extra);
}

QWidget* AppRouteList::buildTop(const QString& path, const RouteState& state) const {
  const auto found = tops_.find(path);
  // Null has two causes here: no screen is registered for the path, or its spec refuses the extra.
  // The check also protects builders that dereference a required extra.
  if (found == tops_.end() || !found->second.extra.accepts(state.extra)) return nullptr;
  return found->second.builder(state);
}

}  // namespace tovik
