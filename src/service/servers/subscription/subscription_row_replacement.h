#pragma once

// The replacement of a subscription's server rows by a refresh: which new rows take over which
// old ones (keeping their latency, manual order and favourite flag), and the re-pointing of the
// stored connection choices from old row ids to new ones.

#include <QCoroTask>
#include <QSet>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"
#include "service/connect/coordinator/subscription_node_references.h"
#include "service/servers/subscription/subscription_rows_ahead.h"

namespace tovik {

class Transaction;

struct SubscriptionRebindPlan {
  // (old row id, position of its successor in rowsToWrite)
  std::vector<std::pair<std::int64_t, std::size_t>> rebindPairs;
  QSet<std::int64_t> replacedIds;  // old rows to delete once their successors are written
  std::vector<CoreConfigCompanion> rowsToWrite;
};

namespace SubscriptionRowReplacement {

// New rows matched to the remaining rows by (type, name, data), in order: a match in use by the
// connection stays and its new row is dropped; any other match is replaced by the new row,
// which takes over its delay, manual order and favourite flag. A new row without such a match
// that matches one of the rows already deleted (neither favourite nor protected) takes over
// that row's delay and manual order, and the choices naming it are re-pointed (a rebind pair
// whose old id is not among the replaced ids: it is gone already).
SubscriptionRebindPlan rebindPlan(std::vector<CoreConfigCompanion> newRows,
                                  const std::vector<CoreConfigData>& existingRows,
                                  const std::set<std::int64_t>& nodeIdsInUse,
                                  const std::vector<CoreConfigData>& deletedRows = {});

// How many leading rows of the plan are stored already exactly as they would be written (the
// same columns, the latency, order and favourite flag carried over), with their ids rising in
// the plan's order above every row that stays besides them. Such rows are left in place rather
// than deleted and written again: the rows end in the same order (the rows written anew come
// after them) with the same values, and choices naming them need no re-pointing. Rows read
// without a record that stay count through the highest of their ids. The plan is rebindPlan's:
// each of its pairs holds the same type, name and data.
std::size_t storedPrefix(const SubscriptionRebindPlan& plan, const std::vector<CoreConfigData>& before,
                         const QSet<std::int64_t>& deletedIds, std::int64_t subId,
                         std::int64_t highestOtherStaying = 0);

// Re-points "selection", "rememberedOrdinarySelection" (kind server) and the smart final exit
// of the stored connection configuration through the id map, keeping every other member; runs
// on the given executor (the refresh's transaction). Nothing is written when nothing changes.
QCoro::Task<void> rebindReferences(SqlExecutor& db, std::map<std::int64_t, std::int64_t> idMap);

// Replaces the subscription's server rows by `rows` inside the caller's transaction: deletes
// those that are neither favourites nor protected by the references, writes the rebind plan,
// re-points the stored choices and deletes the replaced rows. Favourites, the selected server,
// the final exit and the servers in use therefore never disappear under a stored choice. The
// stored rows come from `ahead` when nothing changed since it read them.
QCoro::Task<void> replaceRows(Transaction& tx, std::int64_t subId, std::vector<CoreConfigCompanion> rows,
                              SubscriptionNodeReferences references,
                              std::shared_ptr<SubscriptionRowsAhead> ahead = nullptr);

}  // namespace SubscriptionRowReplacement

}  // namespace tovik
