#pragma once

// The replacement of a subscription's server rows by a refresh: which new rows take over which
// old ones (keeping their latency, manual order and favourite flag), and the re-pointing of the
// stored connection choices from old row ids to new ones.

#include <QCoroTask>
#include <QSet>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"

namespace tovik {

struct SubscriptionRebindPlan {
  // (old row id, position of its successor in rowsToWrite)
  std::vector<std::pair<std::int64_t, std::size_t>> rebindPairs;
  QSet<std::int64_t> replacedIds;  // old rows to delete once their successors are written
  std::vector<CoreConfigCompanion> rowsToWrite;
};

namespace SubscriptionRowReplacement {

// New rows matched to the remaining rows by (type, name, data), in order: a match in use by the
// connection stays and its new row is dropped; any other match is replaced by the new row,
// which takes over its delay, manual order and favourite flag.
SubscriptionRebindPlan rebindPlan(const std::vector<CoreConfigCompanion>& newRows,
                                  const std::vector<CoreConfigData>& existingRows,
                                  const std::set<std::int64_t>& nodeIdsInUse);

// Re-points "selection", "rememberedOrdinarySelection" (kind server) and the smart final exit
// of the stored connection configuration through the id map, keeping every other member; runs
// on the given executor (the refresh's transaction). Nothing is written when nothing changes.
QCoro::Task<void> rebindReferences(SqlExecutor& db, std::map<std::int64_t, std::int64_t> idMap);

}  // namespace SubscriptionRowReplacement

}  // namespace tovik
