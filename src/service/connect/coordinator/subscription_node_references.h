#pragma once

// The servers that a connection uses, as the subscription refresh asks for them before it
// deletes the old rows of a subscription: the rows of the running and the starting connection,
// the selected server and the smart-routing final exit.

#include <cstdint>
#include <optional>
#include <set>

namespace tovik {

struct SubscriptionNodeReferences {
  std::set<std::int64_t> nodeIds;
  std::optional<std::int64_t> selectedServerId;
  std::optional<std::int64_t> finalExitId;

  // Every id above that names a stored row (greater than 0).
  std::set<std::int64_t> protectedIds() const {
    std::set<std::int64_t> ids;
    for (const std::int64_t id : nodeIds) {
      if (id > 0) ids.insert(id);
    }
    if (selectedServerId && *selectedServerId > 0) ids.insert(*selectedServerId);
    if (finalExitId && *finalExitId > 0) ids.insert(*finalExitId);
    return ids;
  }
};

}  // namespace tovik
