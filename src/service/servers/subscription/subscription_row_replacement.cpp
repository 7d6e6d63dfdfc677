#include "service/servers/subscription/subscription_row_replacement.h"

#include <deque>
#include <tuple>

#include "core/async/run_in_pool.h"
#include "core/db/config_writer.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/tools/json.h"

namespace tovik {
namespace {

using RowKey = std::tuple<QString, QString, std::optional<QString>>;

RowKey keyOf(const CoreConfigCompanion& row) {
  return {row.type.present() ? row.type.value() : QString(), row.name.present() ? row.name.value() : QString(),
          row.data.present() ? row.data.value() : std::nullopt};
}

RowKey keyOf(const CoreConfigData& row) { return {row.type, row.name, row.data}; }

// Replaces the integer member "key" of the object when the map holds it.
bool remap(Json& object, const char* key, const std::map<std::int64_t, std::int64_t>& idMap) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return false;
  const auto target = idMap.find(found->get<std::int64_t>());
  if (target == idMap.end()) return false;
  *found = target->second;
  return true;
}

}  // namespace

namespace SubscriptionRowReplacement {

SubscriptionRebindPlan rebindPlan(const std::vector<CoreConfigCompanion>& newRows,
                                  const std::vector<CoreConfigData>& existingRows,
                                  const std::set<std::int64_t>& nodeIdsInUse,
                                  const std::vector<CoreConfigData>& deletedRows) {
  std::map<RowKey, std::deque<const CoreConfigData*>> groups;
  for (const auto& row : existingRows) groups[keyOf(row)].push_back(&row);
  std::map<RowKey, std::deque<const CoreConfigData*>> deletedGroups;
  for (const auto& row : deletedRows) deletedGroups[keyOf(row)].push_back(&row);

  SubscriptionRebindPlan plan;
  for (const auto& row : newRows) {
    const RowKey key = keyOf(row);
    const auto group = groups.find(key);
    if (group == groups.end() || group->second.empty()) {
      CoreConfigCompanion written = row;
      const auto deleted = deletedGroups.find(key);
      if (deleted != deletedGroups.end() && !deleted->second.empty()) {
        // The same server, written anew: its latency and place carry over, and the choices
        // that named the deleted row follow it.
        const CoreConfigData* predecessor = deleted->second.front();
        deleted->second.pop_front();
        plan.rebindPairs.emplace_back(predecessor->id, plan.rowsToWrite.size());
        written.delay = predecessor->delay;
        written.manualSortOrder = predecessor->manualSortOrder;
      }
      plan.rowsToWrite.push_back(std::move(written));
      continue;
    }
    auto& members = group->second;
    auto inUse = std::find_if(members.begin(), members.end(), [&nodeIdsInUse](const CoreConfigData* existing) {
      return nodeIdsInUse.contains(existing->id);
    });
    if (inUse != members.end()) {
      members.erase(inUse);  // the running server stays as it is; no duplicate is written
      continue;
    }
    const CoreConfigData* replaced = members.front();
    members.pop_front();
    plan.rebindPairs.emplace_back(replaced->id, plan.rowsToWrite.size());
    plan.replacedIds.insert(replaced->id);
    CoreConfigCompanion successor = row;
    successor.delay = replaced->delay;
    successor.manualSortOrder = replaced->manualSortOrder;
    successor.favorite = replaced->favorite;
    plan.rowsToWrite.push_back(std::move(successor));
  }
  return plan;
}

QCoro::Task<void> rebindReferences(SqlExecutor& db, std::map<std::int64_t, std::int64_t> idMap) {
  if (idMap.empty()) co_return;
  ConnectionConfigDao dao(db);
  const ConnectionConfigData stored = co_await dao.read();
  Json document = parseJson(stored.configurationJson.toStdString());
  if (!document.is_object()) co_return;
  const auto connection = document.find("connection");
  if (connection == document.end() || !connection->is_object()) co_return;

  bool changed = false;
  for (const char* member : {"selection", "rememberedOrdinarySelection"}) {
    const auto selection = connection->find(member);
    if (selection == connection->end() || !selection->is_object()) continue;
    const auto kind = selection->find("kind");
    if (kind == selection->end() || *kind != "server") continue;
    changed = remap(*selection, "id", idMap) || changed;
  }
  const auto smart = connection->find("smart");
  if (smart != connection->end() && smart->is_object()) changed = remap(*smart, "finalExitId", idMap) || changed;
  if (!changed) co_return;
  co_await dao.commit(QString::fromStdString(writeJsonCompact(document)));
}

QCoro::Task<void> replaceRows(Transaction& tx, std::int64_t subId, std::vector<CoreConfigCompanion> rows,
                              SubscriptionNodeReferences references) {
  SubscriptionDao subscriptions(tx);
  CoreConfigDao configs(tx);
  QSet<std::int64_t> keep;
  for (const std::int64_t kept : references.protectedIds()) keep.insert(kept);
  std::vector<CoreConfigData> before = co_await configs.allRowsBySubId(subId);
  co_await subscriptions.deleteConfigs(subId, keep);
  std::vector<CoreConfigData> remaining = co_await configs.allRowsBySubId(subId);
  // The plan for tens of thousands of rows is made on a worker, so the window keeps drawing.
  auto planning = [before = std::move(before), remaining = std::move(remaining), rows = std::move(rows),
                   nodeIds = references.nodeIds]() {
    std::set<std::int64_t> remainingIds;
    for (const auto& row : remaining) remainingIds.insert(row.id);
    std::vector<CoreConfigData> deleted;
    for (const auto& row : before) {
      if (!remainingIds.contains(row.id)) deleted.push_back(row);
    }
    return rebindPlan(rows, remaining, nodeIds, deleted);
  };
  SubscriptionRebindPlan plan = co_await runInPool(std::move(planning));
  const ConfigWriteResult written =
      co_await ConfigWriter::writeRowsInTransaction(tx, std::move(plan.rowsToWrite), subId);
  std::map<std::int64_t, std::int64_t> idMap;
  for (const auto& [oldId, position] : plan.rebindPairs) idMap[oldId] = written.ids.at(position);
  co_await rebindReferences(tx, idMap);
  if (!plan.replacedIds.isEmpty()) co_await configs.deleteRowsByIds(plan.replacedIds);
}

}  // namespace SubscriptionRowReplacement

}  // namespace tovik
