// The rows-by-position view: other positions of the same rows, equality by value wherever the
// rows are kept, and the cheap "this very view" test.

#include <gtest/gtest.h>

#include <vector>

#include "service/servers/catalog/server_catalog.h"

namespace tovik {
namespace {

CoreConfigData manualServer(std::int64_t id, const QString& name, std::int64_t delay = 9000) {
  CoreConfigData row;
  row.id = id;
  row.name = name;
  row.type = QStringLiteral("outbound");
  row.delay = delay;
  return row;
}

std::vector<std::int64_t> idsOf(const ServerList& list) {
  std::vector<std::int64_t> out;
  for (const CoreConfigData& row : list) out.push_back(row.id);
  return out;
}

TEST(ServerListTest, OtherPositionsReadTheSameRowsInTheGivenOrder) {
  const ServerCatalog catalog({manualServer(1, "a"), manualServer(2, "b"), manualServer(3, "c")});
  const ServerList& all = catalog.servers();
  const ServerList some = all.withPositions({2, 0});
  EXPECT_EQ(idsOf(some), (std::vector<std::int64_t>{3, 1}));
  EXPECT_EQ(some[1].name, "a");
  EXPECT_EQ(some.idAt(0), 3);
  EXPECT_EQ(some.displayAt(0).name, "c");
  EXPECT_EQ(some.rows(), all.rows());
  EXPECT_TRUE(all.withPositions({}).empty());
}

TEST(ServerListTest, EqualMeansTheSameRowsWithTheSameValues) {
  const ServerCatalog first({manualServer(1, "a"), manualServer(2, "b")});
  // The same values kept in other rows: equal, but not the same view.
  const ServerCatalog copy({manualServer(1, "a"), manualServer(2, "b")});
  EXPECT_EQ(first.servers(), copy.servers());
  EXPECT_FALSE(first.servers().sameView(copy.servers()));

  const ServerList& list = first.servers();
  const ServerList again = list;  // copies share the positions
  EXPECT_TRUE(again.sameView(list));
  // Equal positions kept apart: equal, another view.
  const ServerList rebuilt = list.withPositions(list.positions());
  EXPECT_EQ(rebuilt, list);
  EXPECT_FALSE(rebuilt.sameView(list));

  const ServerCatalog changed = first.withChangedRows({manualServer(2, "b", 120)}, {});
  EXPECT_NE(changed.servers(), list);  // one delay differs
  EXPECT_NE(list.withPositions({1, 0}), list);
  EXPECT_NE(list.withPositions({0}), list);
  EXPECT_EQ(ServerList(), first.servers().withPositions({}));
}

}  // namespace
}  // namespace tovik
