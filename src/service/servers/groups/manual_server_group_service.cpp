/*
 * Keeps manual servers and groups in order through integer positions: additions go after the
 * highest one in use, and a reorder rewrites its whole list from 0. Each change nests two
 * coroutines, an outer one handed to the shared tracker and an inner body run by the transaction.
 * The body reads the rows afresh and throws when they no longer match what the caller sent, so a
 * stale request ends before it writes. A missing group id stands for the ungrouped servers
 * throughout.
 */
#include "service/servers/groups/manual_server_group_service.h"

#include <QSet>
#include <algorithm>
#include <map>

#include "core/db/app_database.h"
#include "core/db/manual_order_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/errors/errors.h"

namespace tovik {
namespace {

// Only the ends are trimmed: "  Work " becomes "Work", while a name of nothing but spaces throws.
QString checkedName(const QString& text) {
  const QString name = text.trimmed();
  if (name.isEmpty()) throw FormatError(kGroupNameRequired);
  return name;
}

// No id passes without a query, since the ungrouped list needs no group row. Running inside the
// caller's transaction ties the answer to the writes that follow it.
QCoro::Task<void> requireGroup(Transaction& tx, std::optional<std::int64_t> id) {
  if (!id) co_return;
  const auto group = co_await ManualServerGroupDao(tx).searchRow(*id);
  if (!group) throw StateError(kGroupGone);
}

// The id settles equal positions, so sorting gives the same result whatever order the rows were
// read in.
bool compareServers(const CoreConfigData& a, const CoreConfigData& b) {
  if (a.manualSortOrder != b.manualSortOrder) return a.manualSortOrder < b.manualSortOrder;
  return a.id < b.id;
}

// Two empty optionals compare equal, so passing no group collects the ungrouped servers. The
// members keep the order of the rows given.
std::vector<CoreConfigData> inGroup(const std::vector<CoreConfigData>& rows, std::optional<std::int64_t> group) {
  std::vector<CoreConfigData> members;
  for (const CoreConfigData& row : rows) {
    if (row.manualGroupId == group) members.push_back(row);
  }
  return members;
}

// One past the highest position, or 0 for an empty list. Gaps are not filled: positions 0, 1 and 5
// give 6.
std::int64_t nextOrder(const std::vector<CoreConfigData>& rows) {
  std::int64_t next = 0;
  for (const CoreConfigData& row : rows) next = std::max(next, row.manualSortOrder + 1);
  return next;
}

// All three lists must hold the same ids, each once. Sizes are compared as well as sets because a
// set hides repeats: for members 1, 2, 3 an order of 1, 2, 2 has the right length but a smaller
// set. The sequence of the shown list is not compared, only its members.
void requireMembership(const std::vector<std::int64_t>& current, const std::vector<std::int64_t>& shown,
                       const std::vector<std::int64_t>& order) {
  const auto asSet = [](const std::vector<std::int64_t>& ids) { return QSet<std::int64_t>(ids.begin(), ids.end()); };
  const QSet<std::int64_t> ids = asSet(current);
  if (shown.size() != current.size() || order.size() != current.size() || asSet(shown) != ids || asSet(order) != ids ||
      ids.size() != static_cast<qsizetype>(current.size())) {
    throw FormatError(kGroupMembersChanged);
  }
}

}  // namespace

ManualServerGroupService::ManualServerGroupService() : db_(&AppDatabase::instance()) {}

// One tracker for all instances, made on the first call, so pausing through the static method
// reaches changes started from any service object.
InFlightOperations& ManualServerGroupService::operations_() {
  static InFlightOperations operations;
  return operations;
}

QCoro::Task<void> ManualServerGroupService::pauseForDataClear() { co_await operations_().pause(); }

void ManualServerGroupService::resumeAfterDataClear() { operations_().resume(); }

QCoro::Task<std::int64_t> ManualServerGroupService::create(QString name) {
  // The pointer is copied so that the closures capture no service object. They are named locals
  // because a coroutine lambda reads its captures from the closure, which must outlive every
  // suspension; the awaiting frame keeps them until the change ends.
  AppDatabase* db = db_;
  auto change = [db, name]() -> QCoro::Task<std::int64_t> {
    auto body = [&name](Transaction& tx) -> QCoro::Task<std::int64_t> {
      const auto groups = co_await ManualServerGroupDao(tx).allRows();
      ManualServerGroupCompanion row = ManualServerGroupCompanion::insert(checkedName(name));
      // Relies on the rows arriving sorted by position, with the highest last: after a last group
      // at 4 the new one gets 5.
      row.sortOrder = groups.empty() ? 0 : groups.back().sortOrder + 1;
      co_return co_await ManualServerGroupDao(tx).insertRow(row);
    };
    co_return co_await db->transaction(body);
  };
  co_return co_await operations_().track(change);
}

QCoro::Task<void> ManualServerGroupService::rename(std::int64_t id, QString name) {
  AppDatabase* db = db_;
  auto change = [db, id, name]() -> QCoro::Task<void> {
    auto body = [id, &name](Transaction& tx) -> QCoro::Task<void> {
      co_await requireGroup(tx, id);
      co_await ManualOrderDao(tx).renameGroup(id, checkedName(name));
    };
    co_await db->transaction(body);
  };
  co_await operations_().track(change);
}

QCoro::Task<void> ManualServerGroupService::dissolve(std::int64_t id) {
  AppDatabase* db = db_;
  auto change = [db, id]() -> QCoro::Task<void> {
    auto body = [id](Transaction& tx) -> QCoro::Task<void> {
      co_await requireGroup(tx, id);
      ManualOrderDao order(tx);
      const auto rows = co_await order.manualRows();
      auto members = inGroup(rows, id);
      // Sorted by the old positions before any is overwritten, as the loop below numbers members
      // in this sequence.
      std::sort(members.begin(), members.end(), compareServers);
      // With ungrouped servers at 0, 1 and 2, two members at 0 and 1 move to 3 and 4.
      std::int64_t next = nextOrder(inGroup(rows, std::nullopt));
      for (const CoreConfigData& member : members) co_await order.writePosition(member.id, std::nullopt, next++);
      // Deleted last, when no member read above still refers to the group.
      co_await ManualServerGroupDao(tx).deleteRow(id);
    };
    co_await db->transaction(body);
  };
  co_await operations_().track(change);
}

QCoro::Task<void> ManualServerGroupService::move(std::vector<std::int64_t> serverIds,
                                                 std::optional<std::int64_t> target) {
  AppDatabase* db = db_;
  auto change = [db, serverIds, target]() -> QCoro::Task<void> {
    auto body = [&serverIds, target](Transaction& tx) -> QCoro::Task<void> {
      co_await requireGroup(tx, target);
      const QSet<std::int64_t> wanted(serverIds.begin(), serverIds.end());
      ManualOrderDao order(tx);
      const auto rows = co_await order.manualRows();
      std::vector<CoreConfigData> selected;
      for (const CoreConfigData& row : rows) {
        if (wanted.contains(row.id)) selected.push_back(row);
      }
      // Fails the whole move when an id is not among the manual rows. A repeated id fails too: 7,
      // 7 finds one row for two ids.
      if (selected.size() != serverIds.size()) throw StateError(kManualServersChanged);

      const auto groups = co_await ManualServerGroupDao(tx).allRows();
      std::map<std::int64_t, std::int64_t> groupOrder;
      for (const ManualServerGroupData& group : groups) groupOrder[group.id] = group.sortOrder;
      // Ungrouped first, then by the groups' positions (a vanished group counts as 0), then by id.
      const auto groupKey = [&groupOrder](const CoreConfigData& row) {
        if (!row.manualGroupId) return std::make_tuple(0, std::int64_t{0}, std::int64_t{0});
        const auto it = groupOrder.find(*row.manualGroupId);
        return std::make_tuple(1, it == groupOrder.end() ? std::int64_t{0} : it->second, *row.manualGroupId);
      };
      // Servers picked from several groups arrive group by group, and within each by their old
      // positions.
      std::sort(selected.begin(), selected.end(), [&](const CoreConfigData& a, const CoreConfigData& b) {
        const auto ka = groupKey(a);
        const auto kb = groupKey(b);
        if (ka != kb) return ka < kb;
        return compareServers(a, b);
      });
      std::int64_t next = nextOrder(inGroup(rows, target));
      for (const CoreConfigData& row : selected) {
        // Servers already in the target keep their place and use up no number: with the target at
        // 0 and 1, two newcomers get 2 and 3 even if a present member was selected too.
        if (row.manualGroupId == target) continue;
        co_await order.writePosition(row.id, target, next++);
      }
    };
    co_await db->transaction(body);
  };
  co_await operations_().track(change);
}

QCoro::Task<void> ManualServerGroupService::reorderServers(std::vector<std::int64_t> shown,
                                                           std::optional<std::int64_t> group,
                                                           std::vector<std::int64_t> newOrder) {
  AppDatabase* db = db_;
  auto change = [db, shown, group, newOrder]() -> QCoro::Task<void> {
    auto body = [&shown, group, &newOrder](Transaction& tx) -> QCoro::Task<void> {
      co_await requireGroup(tx, group);
      ManualOrderDao order(tx);
      const auto rows = co_await order.manualRows();
      std::vector<std::int64_t> members;
      for (const CoreConfigData& row : inGroup(rows, group)) members.push_back(row.id);
      requireMembership(members, shown, newOrder);
      // Every member is rewritten, which also closes gaps: an order of 9, 4, 7 stores positions 0,
      // 1, 2.
      for (std::size_t i = 0; i < newOrder.size(); ++i) {
        co_await order.writePosition(newOrder[i], group, static_cast<std::int64_t>(i));
      }
    };
    co_await db->transaction(body);
  };
  co_await operations_().track(change);
}

QCoro::Task<void> ManualServerGroupService::reorderGroups(std::vector<std::int64_t> shown,
                                                          std::vector<std::int64_t> newOrder) {
  AppDatabase* db = db_;
  auto change = [db, shown, newOrder]() -> QCoro::Task<void> {
    auto body = [&shown, &newOrder](Transaction& tx) -> QCoro::Task<void> {
      const auto groups = co_await ManualServerGroupDao(tx).allRows();
      std::vector<std::int64_t> ids;
      for (const ManualServerGroupData& group : groups) ids.push_back(group.id);
      // Also catches a group added or dissolved since the list was shown, so no separate existence
      // check is needed.
      requireMembership(ids, shown, newOrder);
      ManualOrderDao order(tx);
      for (std::size_t i = 0; i < newOrder.size(); ++i) {
        co_await order.writeGroupOrder(newOrder[i], static_cast<std::int64_t>(i));
      }
    };
    co_await db->transaction(body);
  };
  co_await operations_().track(change);
}

}  // namespace tovik
