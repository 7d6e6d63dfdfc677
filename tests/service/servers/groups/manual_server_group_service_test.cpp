/*
 * Runs the manual group service against a database file in a temporary directory. Tests seed
 * groups and servers directly through the DAOs, so they can choose sort orders with gaps, then
 * call the service and read the rows back through the DAOs. Servers are compared as a map from id
 * to group and order, which shows both the rows that should move and those that must stay. Refused
 * calls are checked by error text, and several tests compare a snapshot from before them with the
 * rows after them.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/errors/errors.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// An empty group means the server is ungrouped. The defaulted comparison lets whole maps of places
// be compared in one expectation.
struct Place {
  std::optional<std::int64_t> group;
  std::int64_t order;
  bool operator==(const Place&) const = default;
};

class ManualGroupsTest : public ::testing::Test {
 protected:
  void TearDown() override { runTask(db_->close()); }

  std::int64_t group(const QString& name, std::int64_t sortOrder) {
    auto row = ManualServerGroupCompanion::insert(name);
    row.sortOrder = sortOrder;
    return runTask(ManualServerGroupDao(*db_).insertRow(row));
  }
  // The default subId of 0 makes a manual server; another value makes one that belongs to a
  // subscription, which the service refuses to move.
  std::int64_t server(std::optional<std::int64_t> groupId, std::int64_t order, std::int64_t subId = 0) {
    auto row = CoreConfigCompanion::insert(QStringLiteral("s"), QStringLiteral("outbound"), QString(), 9000, subId);
    row.data = std::optional<QString>(QStringLiteral("e30="));
    row.manualGroupId = groupId;
    row.manualSortOrder = order;
    return runTask(CoreConfigDao(*db_).insertRow(row));
  }
  std::map<std::int64_t, Place> places() {
    std::map<std::int64_t, Place> out;
    for (const auto& row : runTask(CoreConfigDao(*db_).allActiveServerRows())) {
      out[row.id] = Place{row.manualGroupId, row.manualSortOrder};
    }
    return out;
  }
  std::vector<std::pair<QString, std::int64_t>> groups() {
    std::vector<std::pair<QString, std::int64_t>> out;
    for (const auto& row : runTask(ManualServerGroupDao(*db_).allRows())) out.emplace_back(row.name, row.sortOrder);
    return out;
  }
  // Gives the error text of a task, or an empty string when it finishes normally, so an expected
  // error also fails the test when nothing was thrown.
  template <typename T>
  std::string failure(QCoro::Task<T>&& task) {
    try {
      runTask(std::move(task));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  // Declaration order matters: the database path comes from dir_ and the service refers to *db_,
  // so each member must be built after, and destroyed before, the one it uses.
  test::TempDir dir_;
  std::unique_ptr<AppDatabase> db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
  ManualServerGroupService service_{*db_};
};

TEST_F(ManualGroupsTest, CreateAndRename) {
  const auto first = runTask(service_.create(QStringLiteral("  Home ")));
  EXPECT_EQ(groups(), (std::vector<std::pair<QString, std::int64_t>>{{QStringLiteral("Home"), 0}}));
  // Leaves a gap so that the next order can't be mistaken for a row count: with orders 5 and 0
  // stored, the new group gets 5 + 1 = 6, not 2.
  runTask(db_->customStatement(QStringLiteral("UPDATE manual_server_group SET sort_order = 5")));
  group(QStringLiteral("Zero"), 0);
  runTask(service_.create(QStringLiteral("Work")));
  EXPECT_EQ(groups().back(), std::make_pair(QStringLiteral("Work"), std::int64_t{6}));

  EXPECT_EQ(failure(service_.create(QStringLiteral(" \t"))), kGroupNameRequired);
  EXPECT_EQ(failure(service_.rename(first, QString())), kGroupNameRequired);
  EXPECT_EQ(failure(service_.rename(999, QStringLiteral("x"))), kGroupGone);
  runTask(service_.rename(first, QStringLiteral(" Away ")));
  EXPECT_EQ(runTask(ManualServerGroupDao(*db_).searchRow(first))->name, QStringLiteral("Away"));
  // Home (now Away), Zero and Work: the refused calls added no row.
  EXPECT_EQ(groups().size(), 3u);
}

TEST_F(ManualGroupsTest, DissolveAppendsMembersAfterTheUngrouped) {
  const auto g = group(QStringLiteral("G"), 0);
  const auto ungrouped = server(std::nullopt, 4);
  // Inserted before the server with the lower order, so ids and sort orders disagree. Members
  // follow sort order behind the ungrouped server at 4: early (3) becomes 5 and late (7) becomes
  // 6.
  const auto late = server(g, 7);
  const auto early = server(g, 3);
  runTask(service_.dissolve(g));
  EXPECT_EQ(places(), (std::map<std::int64_t, Place>{
                          {ungrouped, {std::nullopt, 4}}, {late, {std::nullopt, 6}}, {early, {std::nullopt, 5}}}));
  EXPECT_TRUE(groups().empty());
  EXPECT_EQ(failure(service_.dissolve(g)), kGroupGone);
}

TEST_F(ManualGroupsTest, MoveAppendsByGroupOrderAndKeepsMembersInPlace) {
  const auto second = group(QStringLiteral("second"), 2);
  const auto first = group(QStringLiteral("first"), 1);
  const auto target = group(QStringLiteral("target"), 3);
  const auto inTarget = server(target, 4);
  const auto fromSecond = server(second, 0);
  const auto fromFirstB = server(first, 9);
  const auto fromFirstA = server(first, 1);
  // The order of the ids passed in doesn't count. Servers are taken by the order of their source
  // group, then by their own order: first gives A (1) and B (9), then second gives its server.
  // They are numbered on from 4 as 5, 6 and 7, while the one already in the target keeps its
  // place.
  runTask(service_.move({fromSecond, fromFirstB, inTarget, fromFirstA}, target));
  EXPECT_EQ(
      places(),
      (std::map<std::int64_t, Place>{
          {inTarget, {target, 4}}, {fromFirstA, {target, 5}}, {fromFirstB, {target, 6}}, {fromSecond, {target, 7}}}));

  // Out of every group: behind the ungrouped servers.
  runTask(service_.move({fromSecond}, std::nullopt));
  // No other server is ungrouped at this point, so numbering starts at 0.
  EXPECT_EQ(places()[fromSecond], (Place{std::nullopt, 0}));

  const auto before = places();
  const auto subscriptionServer = server(std::nullopt, 0, 7);
  // Each refused batch also names a server that could be moved. It must stay where it is, as a
  // move applies to the whole batch or to nothing.
  EXPECT_EQ(failure(service_.move({fromFirstA, subscriptionServer}, first)), kManualServersChanged);
  EXPECT_EQ(failure(service_.move({fromFirstA, 4242}, first)), kManualServersChanged);
  EXPECT_EQ(failure(service_.move({fromFirstA}, 4242)), kGroupGone);
  auto after = places();
  // Added after the snapshot, so it has to go before the two maps are compared.
  after.erase(subscriptionServer);
  EXPECT_EQ(after, before);
}

TEST_F(ManualGroupsTest, ReorderChecksWhatTheScreenShowed) {
  const auto g = group(QStringLiteral("G"), 0);
  const auto a = server(std::nullopt, 3);
  const auto b = server(std::nullopt, 8);
  const auto c = server(std::nullopt, 9);
  const auto member = server(g, 5);
  // The arguments are the list as shown, its group, and the wanted order. Positions are renumbered
  // from 0, so 3, 8, 9 become c 0, a 1, b 2.
  runTask(service_.reorderServers({a, b, c}, std::nullopt, {c, a, b}));
  EXPECT_EQ(places(), (std::map<std::int64_t, Place>{
                          {a, {std::nullopt, 1}}, {b, {std::nullopt, 2}}, {c, {std::nullopt, 0}}, {member, {g, 5}}}));

  const auto before = places();
  // Three mismatches: the shown list lacks c, the new order brings in a server of another group,
  // and the new order repeats a while dropping c.
  EXPECT_EQ(failure(service_.reorderServers({a, b}, std::nullopt, {b, a})), kGroupMembersChanged);
  EXPECT_EQ(failure(service_.reorderServers({a, b, c}, std::nullopt, {a, b, member})), kGroupMembersChanged);
  EXPECT_EQ(failure(service_.reorderServers({a, b, c}, std::nullopt, {a, a, b})), kGroupMembersChanged);
  EXPECT_EQ(places(), before);

  const auto h = group(QStringLiteral("H"), 1);
  runTask(service_.reorderGroups({g, h}, {h, g}));
  EXPECT_EQ(groups(),
            (std::vector<std::pair<QString, std::int64_t>>{{QStringLiteral("H"), 0}, {QStringLiteral("G"), 1}}));
  // Group h exists but is missing from the shown list, so the screen's view is out of date.
  EXPECT_EQ(failure(service_.reorderGroups({g}, {g})), kGroupMembersChanged);
}

TEST_F(ManualGroupsTest, DataClearingRefusesChanges) {
  // The pause is static and not tied to service_, so it must be lifted before the test ends or it
  // would carry over to later tests in the same process.
  runTask(ManualServerGroupService::pauseForDataClear());
  EXPECT_EQ(failure(service_.create(QStringLiteral("x"))), kDataClearingInProgress);
  ManualServerGroupService::resumeAfterDataClear();
  EXPECT_NO_THROW(runTask(service_.create(QStringLiteral("x"))));
}

}  // namespace
}  // namespace tovik
