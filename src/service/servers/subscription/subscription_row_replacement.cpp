#include "service/servers/subscription/subscription_row_replacement.h"

#include <deque>
#include <tuple>

#include "core/db/connection_config_dao.h"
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
                                  const std::set<std::int64_t>& nodeIdsInUse) {
  std::map<RowKey, std::deque<const CoreConfigData*>> groups;
  for (const auto& row : existingRows) groups[keyOf(row)].push_back(&row);

  SubscriptionRebindPlan plan;
  for (const auto& row : newRows) {
    const auto group = groups.find(keyOf(row));
    if (group == groups.end() || group->second.empty()) {
      plan.rowsToWrite.push_back(row);
      continue;
    }
    auto& members = group->second;
    auto inUse = std::find_if(members.begin(), members.end(),
                              [&nodeIdsInUse](const CoreConfigData* existing) { return nodeIdsInUse.contains(existing->id); });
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

}  // namespace SubscriptionRowReplacement

}  // namespace tovik
