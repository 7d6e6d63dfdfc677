// Matching new subscription rows to the remaining old ones: duplicates pair up in order, rows
// in use stay, successors take over delay, manual order and favourite.
#include <gtest/gtest.h>

#include "service/servers/subscription/subscription_row_replacement.h"

namespace tovik {
namespace {

// A new row as it arrives from the provider, with the delay 9000. Where that number is still found
// in the plan, the row has taken over nothing from an old one.
CoreConfigCompanion fresh(const char* name, const char* data = "d") {
  CoreConfigCompanion row =
      CoreConfigCompanion::insert(QString::fromLatin1(name), QStringLiteral("outbound"), QString(), 9000, 0);
  row.data = std::optional<QString>(QString::fromLatin1(data));
  return row;
}

// The order and the favourite flag are derived from the id, so a value in the plan can be traced
// to its old row: id 2 gives order 20 and a favourite, id 3 gives order 30 and none.
CoreConfigData old(std::int64_t id, const char* name, std::int64_t delay, const char* data = "d") {
  CoreConfigData row;
  row.id = id;
  row.name = QString::fromLatin1(name);
  row.type = QStringLiteral("outbound");
  row.data = QString::fromLatin1(data);
  row.delay = delay;
  row.manualSortOrder = id * 10;
  row.favorite = id % 2 == 0;
  return row;
}

TEST(RowReplacement, PairsRowsByTypeNameAndData) {
  const std::vector<CoreConfigCompanion> incoming = {fresh("a"),          fresh("a"),   fresh("b"),
                                                     fresh("c", "other"), fresh("run"), fresh("new")};
  const std::vector<CoreConfigData> remaining = {old(1, "a", 11), old(2, "a", 22),   old(3, "b", 33),
                                                 old(4, "c", 44), old(5, "run", 55), old(6, "stale", 66)};
  // The last argument holds the ids in use. Row 5 matches "run", so that incoming row is left out
  // of the plan, which is why six incoming rows give five to write.
  const SubscriptionRebindPlan plan = SubscriptionRowReplacement::rebindPlan(incoming, remaining, {5});

  // "run" is in use: it stays and is not written again; "c" has other data: a new row.
  ASSERT_EQ(plan.rowsToWrite.size(), 5u);
  // Each pair is an old id and the position of its successor. The two "a" rows are matched in
  // order, 1 with the first and 2 with the second. Rows 4 and 6 find no partner and appear neither
  // here nor among the replaced ids.
  const std::vector<std::pair<std::int64_t, std::size_t>> pairs = {{1, 0}, {2, 1}, {3, 2}};
  EXPECT_EQ(plan.rebindPairs, pairs);
  EXPECT_EQ(plan.replacedIds, (QSet<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(plan.rowsToWrite[0].delay.value(), 11);
  EXPECT_EQ(plan.rowsToWrite[1].delay.value(), 22);
  EXPECT_EQ(plan.rowsToWrite[1].manualSortOrder.value(), 20);
  EXPECT_TRUE(plan.rowsToWrite[1].favorite.value());
  EXPECT_EQ(plan.rowsToWrite[3].name.value(), QStringLiteral("c"));
  EXPECT_EQ(plan.rowsToWrite[3].delay.value(), 9000);
  // "new" was sixth in the input and is fifth here, because "run" before it was left out.
  EXPECT_EQ(plan.rowsToWrite[4].name.value(), QStringLiteral("new"));
}

// The key is the whole of type, name and data: no data, empty data and other data differ, and
// so does the type.
TEST(RowReplacement, RowsPairOnlyWithTheSameTypeNameAndData) {
  CoreConfigCompanion noData = fresh("x");
  // The companion field is set, but to a null value. That is a different state from an empty
  // string, and the pairing must keep the two apart.
  noData.data = std::optional<QString>();
  CoreConfigCompanion otherType = fresh("x");
  otherType.type = QStringLiteral("Remnawave");
  CoreConfigData storedNoData = old(1, "x", 11);
  storedNoData.data = std::nullopt;
  const std::vector<CoreConfigCompanion> incoming = {fresh("x", ""), otherType, noData, fresh("x")};
  const std::vector<CoreConfigData> remaining = {storedNoData, old(2, "x", 22, ""), old(3, "x", 33)};
  const SubscriptionRebindPlan plan = SubscriptionRowReplacement::rebindPlan(incoming, remaining, {});

  ASSERT_EQ(plan.rowsToWrite.size(), 4u);
  // The pairs follow the incoming order, not the old ids. The row with empty data finds 2, the
  // other type finds nothing, the row without data finds 1, and the last finds 3.
  const std::vector<std::pair<std::int64_t, std::size_t>> pairs = {{2, 0}, {1, 2}, {3, 3}};
  EXPECT_EQ(plan.rebindPairs, pairs);
  EXPECT_EQ(plan.rowsToWrite[1].delay.value(), 9000);
  EXPECT_EQ(plan.rowsToWrite[2].delay.value(), 11);
}

TEST(RowReplacement, ARowWrittenAnewForADeletedOneTakesItsLatencyAndPlace) {
  const std::vector<CoreConfigCompanion> incoming = {fresh("kept"), fresh("gone"), fresh("gone"), fresh("new")};
  const std::vector<CoreConfigData> remaining = {old(2, "kept", 22)};
  const std::vector<CoreConfigData> deleted = {old(3, "gone", 33), old(5, "other", 55)};
  // The fourth argument holds rows that were already removed. They are matched like the remaining
  // ones, but "other" has no counterpart and so contributes nothing.
  const SubscriptionRebindPlan plan = SubscriptionRowReplacement::rebindPlan(incoming, remaining, {}, deleted);

  ASSERT_EQ(plan.rowsToWrite.size(), 4u);
  // The deleted row lends its latency and order once; the second "gone" is a new server.
  const std::vector<std::pair<std::int64_t, std::size_t>> pairs = {{2, 0}, {3, 1}};
  EXPECT_EQ(plan.rebindPairs, pairs);
  EXPECT_EQ(plan.replacedIds, (QSet<std::int64_t>{2}));  // the deleted one is gone already
  EXPECT_EQ(plan.rowsToWrite[1].delay.value(), 33);
  EXPECT_EQ(plan.rowsToWrite[1].manualSortOrder.value(), 30);
  // An unset flag and an explicit false both pass. The deleted row has an odd id and was no
  // favourite itself.
  EXPECT_FALSE(plan.rowsToWrite[1].favorite.present() && plan.rowsToWrite[1].favorite.value());
  EXPECT_EQ(plan.rowsToWrite[2].delay.value(), 9000);
  EXPECT_EQ(plan.rowsToWrite[3].delay.value(), 9000);
}

// The leading rows that stay in place: stored as they would be written, ids rising above every
// other row that stays.
TEST(RowReplacement, OnlyALeadingRunStoredAsWrittenStaysInPlace) {
  // A row as subscription 7 would have stored it. Its own delay, 100 + id, does not spoil the
  // comparison, since the plan carries the delay over to the successor.
  const auto stored = [](std::int64_t id, const char* name, const char* data = "d") {
    CoreConfigData row = old(id, name, 100 + id, data);
    row.favorite = false;
    row.subId = 7;
    return row;
  };
  // Holds the rows before the update, the ids among them that were removed, and the expected
  // number of leading rows that can stay as they are.
  struct Case {
    const char* what;
    std::vector<CoreConfigCompanion> incoming;
    std::vector<CoreConfigData> before;
    QSet<std::int64_t> deletedIds;
    std::size_t expected;
  };
  // The count ends at the first row that fails. After a reorder "b" sits on id 2 and is fine, but
  // "a" has id 1, which does not rise, so the result is 1. A remaining row with id 2 lies above
  // "a" with id 1, giving 0; with the ids the other way round, "a" can stay.
  const std::vector<Case> cases = {
      {"the same list", {fresh("a"), fresh("b")}, {stored(1, "a"), stored(2, "b")}, {1, 2}, 2},
      {"a changed second row", {fresh("a"), fresh("b", "new")}, {stored(1, "a"), stored(2, "b")}, {1, 2}, 1},
      {"a new first row", {fresh("n"), fresh("a")}, {stored(1, "a")}, {1}, 0},
      {"reordered", {fresh("b"), fresh("a")}, {stored(1, "a"), stored(2, "b")}, {1, 2}, 1},
      {"a row that stays above them", {fresh("a")}, {stored(1, "a"), stored(2, "kept")}, {1}, 0},
      {"a row that stays below them", {fresh("a")}, {stored(1, "kept"), stored(2, "a")}, {2}, 1},
      {"another subscription's row",
       {fresh("a")},
       {[&] {
         // One field differs from what would be written for subscription 7, and that alone ends
         // the run at 0.
         auto r = stored(1, "a");
         r.subId = 8;
         return r;
       }()},
       {1},
       0},
      {"a row in a manual group",
       {fresh("a")},
       {[&] {
         auto r = stored(1, "a");
         r.manualGroupId = 3;
         return r;
       }()},
       {1},
       0},
  };
  for (const Case& c : cases) {
    std::vector<CoreConfigData> remaining;
    std::vector<CoreConfigData> deleted;
    // Splits the earlier rows into removed and remaining ones, the two lists the plan expects.
    // storedPrefix then gets the undivided list together with the ids.
    for (const auto& row : c.before) (c.deletedIds.contains(row.id) ? deleted : remaining).push_back(row);
    const SubscriptionRebindPlan plan = SubscriptionRowReplacement::rebindPlan(c.incoming, remaining, {}, deleted);
    EXPECT_EQ(SubscriptionRowReplacement::storedPrefix(plan, c.before, c.deletedIds, 7), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tovik
