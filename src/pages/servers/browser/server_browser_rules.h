#pragma once

// The browser's decisions that depend on data only: which empty state it shows and which group
// is the active one.

#include <QString>
#include <optional>
#include <vector>

#include "pages/servers/server_group.h"

namespace tovik {

enum class BrowserEmptyState {
  none,         // the lists are shown
  noCache,      // subscriptions exist, but none has servers in its current mode
  openNetwork,  // nothing at all: the ways to add servers
};

BrowserEmptyState browserEmptyState(bool hasServers, bool hasManualGroups, bool hasSubscriptions);

// The group the browser shows beside its list: the one the user opened, else the group of the
// current selection, else the first; none without groups.
std::optional<std::size_t> activeGroupIndex(const std::vector<ServerGroup>& groups,
                                            const std::optional<QString>& activeId,
                                            const std::optional<QString>& currentId);

}  // namespace tovik
