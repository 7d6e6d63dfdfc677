/*
 * Decides when two server screen states count as equal, comparing configurations by their encoded
 * form, catalogues by snapshot and connection views by phase, runtime identity, issue and error.
 */
#include "pages/servers/servers_page_state.h"

namespace tovik {

namespace {

// Without a runtime this is nullopt, so two idle views match.
std::optional<std::string> runtimeIdentity(const ConnectionView& view) {
  if (!view.runtime) return std::nullopt;
  return view.runtime->identity();
}

}  // namespace

bool sameConnection(const ConnectionView& a, const ConnectionView& b) {
  return a.phase == b.phase && runtimeIdentity(a) == runtimeIdentity(b) && a.issue == b.issue && a.error == b.error;
}

// A new field must be added here, or a change to it alone goes unnoticed. Custom routes compare by
// pointer, so a reloaded equal route differs.
bool ServersPageState::operator==(const ServersPageState& o) const {
  return configuration.encode() == o.configuration.encode() && sameConnection(connectionView, o.connectionView) &&
         catalog.sameSnapshot(o.catalog) && customRoutes == o.customRoutes && ready == o.ready && failed == o.failed &&
         failure == o.failure && activeServerGroupId == o.activeServerGroupId &&
         serverSearchQuery == o.serverSearchQuery && pending == o.pending && serverTests == o.serverTests &&
         selectingServers == o.selectingServers && sortSaving == o.sortSaving && sourceErrors == o.sourceErrors &&
         favoritingServerIds == o.favoritingServerIds && rawConfigurations == o.rawConfigurations &&
         collapsedGroupIds == o.collapsedGroupIds;
}

}  // namespace tovik
