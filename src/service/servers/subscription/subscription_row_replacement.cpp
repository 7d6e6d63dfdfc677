#include "service/servers/subscription/subscription_row_replacement.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/async/run_in_pool.h"
#include "core/db/config_writer.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/tools/json.h"

namespace tovik {
namespace {

// A row's type, name and data, as views into the row: the plan's rows all outlive its tables, and
// tens of thousands of keys of copied texts cost a reference count each.
struct RowKey {
  QStringView type;
  QStringView name;
  std::optional<QStringView> data;
  bool operator==(const RowKey& other) const { return type == other.type && name == other.name && data == other.data; }
};

// The hash of a key's type and name alone.
std::size_t nameHash(const RowKey& key) { return qHash(key.name, qHash(key.type)); }

struct RowKeyHash {
  std::size_t operator()(const RowKey& key) const {
    const std::size_t seed = nameHash(key);
    return key.data ? qHash(*key.data, seed) : seed;
  }
};

// Rows by key, in their order; `next` is the first not yet taken. Hashed: a subscription has tens
// of thousands of rows, and a tree of keys with long texts costs more than the refresh's writes.
struct RowGroup {
  std::vector<const CoreConfigData*> rows;
  std::size_t next = 0;
  bool empty() const { return next == rows.size(); }
  const CoreConfigData* front() const { return rows[next]; }
};
using RowGroups = std::unordered_map<RowKey, RowGroup, RowKeyHash>;

RowKey keyOf(const CoreConfigCompanion& row) {
  RowKey key{row.type.present() ? QStringView(row.type.value()) : QStringView(),
             row.name.present() ? QStringView(row.name.value()) : QStringView(), std::nullopt};
  if (row.data.present() && row.data.value()) key.data = QStringView(*row.data.value());
  return key;
}

RowKey keyOf(const CoreConfigData& row) {
  RowKey key{row.type, row.name, std::nullopt};
  if (row.data) key.data = QStringView(*row.data);
  return key;
}

// Replaces the integer member "key" of the object when the map holds it.
bool remap(Json& object, const char* key, const std::map<std::int64_t, std::int64_t>& idMap) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return false;
  const auto target = idMap.find(found->get<std::int64_t>());
  if (target == idMap.end()) return false;
  *found = target->second;
  return true;
}

// True when the stored row holds what writing `row` for the subscription would store, given
// that the plan paired them: their types, names and data are equal already (the plan's key), and
// comparing kilobytes of data once more for every row cost as much as pairing them.
bool storedAsPaired(const CoreConfigCompanion& row, const CoreConfigData& stored, std::int64_t subId) {
  const auto or_ = [](const auto& slot, auto fallback) { return slot.present() ? slot.value() : fallback; };
  return stored.subId == subId && or_(row.tags, QString()) == stored.tags &&
         or_(row.delay, std::int64_t{0}) == stored.delay &&
         or_(row.manualGroupId, std::optional<std::int64_t>()) == stored.manualGroupId &&
         or_(row.manualSortOrder, std::int64_t{0}) == stored.manualSortOrder &&
         or_(row.favorite, false) == stored.favorite;
}

// The names of the new rows as stored (UTF-8), gathered on the database worker when the read of
// the old rows first asks. An old row under a name no new row has matches none of them, so it
// need not be read as a record at all (its texts, its stored configuration).
class NewRowNames {
 public:
  explicit NewRowNames(std::shared_ptr<const std::vector<CoreConfigCompanion>> rows) : rows_(std::move(rows)) {}

  bool contains(std::string_view name) {
    if (!built_) build_();
    return names_.find(name) != names_.end();
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // The names go into one text, one after another, and the set holds views into it: a string of
  // its own for each of tens of thousands of names was as many allocations.
  void build_() {
    built_ = true;
    std::vector<std::size_t> ends;
    ends.reserve(rows_->size());
    for (const CoreConfigCompanion& row : *rows_) {
      if (row.name.present()) {
        // As the row's name is bound when it is stored.
        const QByteArray utf8 = row.name.value().toUtf8();
        text_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
      }
      ends.push_back(text_.size());
    }
    names_.reserve(ends.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      names_.insert(std::string_view(text_).substr(begin, end - begin));
      begin = end;
    }
  }

  std::shared_ptr<const std::vector<CoreConfigCompanion>> rows_;
  std::string text_;
  std::unordered_set<std::string_view, Hash, std::equal_to<>> names_;
  bool built_ = false;
};

}  // namespace

namespace SubscriptionRowReplacement {

std::size_t storedPrefix(const SubscriptionRebindPlan& plan, const std::vector<CoreConfigData>& before,
                         const QSet<std::int64_t>& deletedIds, std::int64_t subId, std::int64_t highestOtherStaying) {
  // No stored row takes the plan's first place: nothing to look up (every server changed).
  if (plan.rebindPairs.empty() || plan.rebindPairs.front().second != 0) return 0;
  std::unordered_map<std::int64_t, const CoreConfigData*> byId;
  byId.reserve(before.size());
  for (const auto& row : before) byId[row.id] = &row;
  // Rows that stay besides the plan's: not deleted, not replaced.
  std::int64_t highestStaying = highestOtherStaying;
  for (const auto& row : before) {
    if (!deletedIds.contains(row.id) && !plan.replacedIds.contains(row.id)) {
      highestStaying = std::max(highestStaying, row.id);
    }
  }
  // The pairs come in the order of the positions they name.
  std::int64_t lastId = highestStaying;
  std::size_t count = 0;
  for (const auto& [oldId, position] : plan.rebindPairs) {
    if (position != count || oldId <= lastId) break;
    const auto stored = byId.find(oldId);
    if (stored == byId.end() || !storedAsPaired(plan.rowsToWrite[count], *stored->second, subId)) break;
    lastId = oldId;
    ++count;
  }
  return count;
}

SubscriptionRebindPlan rebindPlan(std::vector<CoreConfigCompanion> newRows,
                                  const std::vector<CoreConfigData>& existingRows,
                                  const std::set<std::int64_t>& nodeIdsInUse,
                                  const std::vector<CoreConfigData>& deletedRows) {
  RowGroups groups;
  groups.reserve(existingRows.size());
  for (const auto& row : existingRows) groups[keyOf(row)].rows.push_back(&row);
  RowGroups deletedGroups;
  deletedGroups.reserve(deletedRows.size());
  for (const auto& row : deletedRows) deletedGroups[keyOf(row)].rows.push_back(&row);
  // The types and names of every old row: a new row under a name no old row has matches none,
  // and is written without hashing its stored configuration (kilobytes each) to look it up.
  std::unordered_set<std::size_t> oldNames;
  oldNames.reserve(existingRows.size() + deletedRows.size());
  for (const auto& [key, group] : groups) oldNames.insert(nameHash(key));
  for (const auto& [key, group] : deletedGroups) oldNames.insert(nameHash(key));

  SubscriptionRebindPlan plan;
  // Sized once: growing lists of tens of thousands of rows moved them several times over.
  plan.rowsToWrite.reserve(newRows.size());
  plan.rebindPairs.reserve(newRows.size());
  plan.replacedIds.reserve(static_cast<qsizetype>(std::min(newRows.size(), existingRows.size())));
  // The rows move into the plan, which owns them from here: a copy of tens of thousands costs
  // as much as the plan.
  for (auto& row : newRows) {
    const RowKey key = keyOf(row);
    // Every server changed: no old row to look up, and no name to hash.
    const bool named = !oldNames.empty() && oldNames.contains(nameHash(key));
    const auto group = named ? groups.find(key) : groups.end();
    if (group == groups.end() || group->second.empty()) {
      const auto deleted = named ? deletedGroups.find(key) : deletedGroups.end();
      if (deleted != deletedGroups.end() && !deleted->second.empty()) {
        // The same server, written anew: its latency and place carry over, and the choices
        // that named the deleted row follow it.
        const CoreConfigData* predecessor = deleted->second.front();
        ++deleted->second.next;
        plan.rebindPairs.emplace_back(predecessor->id, plan.rowsToWrite.size());
        row.delay = predecessor->delay;
        row.manualSortOrder = predecessor->manualSortOrder;
      }
      // Moved once, straight into the plan.
      plan.rowsToWrite.push_back(std::move(row));
      continue;
    }
    auto& members = group->second.rows;
    const auto untaken = members.begin() + static_cast<std::ptrdiff_t>(group->second.next);
    auto inUse = std::find_if(untaken, members.end(), [&nodeIdsInUse](const CoreConfigData* existing) {
      return nodeIdsInUse.contains(existing->id);
    });
    if (inUse != members.end()) {
      members.erase(inUse);  // the running server stays as it is; no duplicate is written
      continue;
    }
    const CoreConfigData* replaced = group->second.front();
    ++group->second.next;
    plan.rebindPairs.emplace_back(replaced->id, plan.rowsToWrite.size());
    plan.replacedIds.insert(replaced->id);
    CoreConfigCompanion successor = std::move(row);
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
                              SubscriptionNodeReferences references, std::shared_ptr<SubscriptionRowsAhead> ahead) {
  CoreConfigDao configs(tx);
  QSet<std::int64_t> keep;
  for (const std::int64_t kept : references.protectedIds()) keep.insert(kept);
  // The rows are shared with the read below until it ends, then moved on to the plan.
  auto incoming = std::make_shared<std::vector<CoreConfigCompanion>>(std::move(rows));
  auto names = std::make_shared<NewRowNames>(incoming);
  CoreConfigDao::WantsRecord named = [names](std::string_view, std::string_view name) { return names->contains(name); };
  names.reset();
  std::shared_ptr<const SubscriptionRowsAhead::Snapshot> earlier;
  if (ahead) earlier = co_await ahead->taken();
  ahead.reset();
  CoreConfigDao::OwnerRows read =
      co_await configs.rowsBySubId(subId, std::move(named), incoming->size(), std::move(earlier));
  // What to delete, write and re-point, worked out on a worker: for tens of thousands of rows
  // the plan, and even its sets of ids, would hold up the window.
  struct Steps {
    QSet<std::int64_t> deleting;  // before writing
    std::vector<CoreConfigCompanion> writing;
    std::vector<std::pair<std::int64_t, std::size_t>> rebinding;  // old id, position in writing
    QSet<std::int64_t> replaced;                                  // after writing
  };
  auto planning = [read = std::move(read), keep = std::move(keep), incoming = std::move(incoming),
                   nodeIds = references.nodeIds, subId]() mutable {
    std::vector<CoreConfigCompanion> rows = std::move(*incoming);
    incoming.reset();
    const std::vector<CoreConfigData>& before = read.records;
    // The rows the subscription's delete takes (its own server rows, neither favourite nor
    // protected), found in the rows just read rather than read again after deleting them.
    QSet<std::int64_t> deletedIds;
    std::vector<CoreConfigData> remaining;
    std::vector<CoreConfigData> deleted;
    deletedIds.reserve(static_cast<qsizetype>(before.size() + read.marks.size()));
    remaining.reserve(before.size());
    deleted.reserve(before.size());
    for (const auto& row : before) {
      const bool deletes = SubscriptionDao::ownsType(row.type) && !row.favorite && !keep.contains(row.id);
      if (deletes) deletedIds.insert(row.id);
      (deletes ? deleted : remaining).push_back(row);
    }
    // A row no new row names matches none of them: it is deleted or stays, nothing more.
    std::int64_t highestMarkStaying = 0;
    for (const CoreConfigMark& mark : read.marks) {
      if (mark.server && !mark.favorite && !keep.contains(mark.id)) {
        deletedIds.insert(mark.id);
      } else {
        highestMarkStaying = std::max(highestMarkStaying, mark.id);
      }
    }
    SubscriptionRebindPlan plan = rebindPlan(std::move(rows), remaining, nodeIds, deleted);
    // Rows stored already as they would be written stay; every other old row goes.
    const std::size_t stored = storedPrefix(plan, before, deletedIds, subId, highestMarkStaying);
    Steps steps;
    QSet<std::int64_t> stays;
    for (const auto& [oldId, position] : plan.rebindPairs) {
      if (position < stored) {
        stays.insert(oldId);
      } else {
        steps.rebinding.emplace_back(oldId, position - stored);
      }
    }
    steps.deleting = std::move(deletedIds);
    steps.deleting.subtract(stays);
    // The rows to write are the plan's own list less its stored prefix: taken whole, not
    // moved row by row into a new list.
    steps.writing = std::move(plan.rowsToWrite);
    steps.writing.erase(steps.writing.begin(), steps.writing.begin() + static_cast<std::ptrdiff_t>(stored));
    steps.replaced = std::move(plan.replacedIds);
    steps.replaced.subtract(stays);
    return steps;
  };
  Steps steps = co_await runInPool(std::move(planning));
  // The old rows go and the new ones are written in one worker job, the two in turns.
  const ConfigWriteResult written =
      co_await ConfigWriter::replaceRowsInTransaction(tx, std::move(steps.deleting), std::move(steps.writing), subId);
  std::map<std::int64_t, std::int64_t> idMap;
  for (const auto& [oldId, position] : steps.rebinding) idMap[oldId] = written.ids.at(position);
  co_await rebindReferences(tx, idMap);
  if (!steps.replaced.isEmpty()) co_await configs.deleteRowsByIds(std::move(steps.replaced));
}

}  // namespace SubscriptionRowReplacement

}  // namespace tovik
