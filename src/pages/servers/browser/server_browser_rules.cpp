/*
 * Decides from plain data, with no widget involved, which empty state and which active group the
 * browser has.
 */
#include "pages/servers/browser/server_browser_rules.h"

namespace tovik {

BrowserEmptyState browserEmptyState(bool hasServers, bool hasManualGroups, bool hasSubscriptions) {
  if (hasServers || hasManualGroups) return BrowserEmptyState::none;
  return hasSubscriptions ? BrowserEmptyState::noCache : BrowserEmptyState::openNetwork;
}

std::optional<std::size_t> activeGroupIndex(const std::vector<ServerGroup>& groups,
                                            const std::optional<QString>& activeId,
                                            const std::optional<QString>& currentId) {
  // An id whose group is gone falls through to the next: activeId "b" and currentId "c" over
  // groups a, c give 1.
  for (const std::optional<QString>& wanted : {activeId, currentId}) {
    if (!wanted) continue;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].id == *wanted) return i;
    }
  }
  if (groups.empty()) return std::nullopt;
  return 0;
}

}  // namespace tovik
