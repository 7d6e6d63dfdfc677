// Labels and groups of the server lists over catalogue snapshots built in memory.

#include <gtest/gtest.h>

#include "l10n/lookup_app_localizations.h"
#include "pages/servers/server_labels.h"
#include "support/english_texts.h"

namespace tovik {
namespace {

using test::english;

CoreConfigData server(std::int64_t id, const QString& name, std::int64_t subId = 0,
                      std::optional<std::int64_t> group = std::nullopt, std::int64_t delay = 100) {
  CoreConfigData row;
  row.id = id;
  row.name = name;
  row.type = QStringLiteral("outbound");
  row.subId = subId;
  row.manualGroupId = group;
  row.delay = delay;
  return row;
}

SubscriptionData subscription(std::int64_t id, const QString& name) {
  SubscriptionData s;
  s.id = id;
  s.name = name;
  return s;
}

ManualServerGroupData manualGroup(std::int64_t id, const QString& name, std::int64_t order) {
  ManualServerGroupData g;
  g.id = id;
  g.name = name;
  g.sortOrder = order;
  return g;
}

QStringList ids(const std::vector<ServerGroup>& groups) {
  QStringList out;
  for (const auto& g : groups) out << g.id;
  return out;
}

QStringList names(const ServerCatalog& catalog, const std::vector<CoreConfigData>& rows) {
  QStringList out;
  for (const auto& r : rows) out << catalog.display(r).name;
  return out;
}

TEST(ServerLabelsTest, HealthFollowsTheDelayThresholdsAndMarkers) {
  const auto texts = english();
  const std::vector<std::pair<std::int64_t, QString>> cases = {
      {500, "Fast · 500 ms"},        {501, "Slow · 501 ms"}, {1000, "Slow · 1000 ms"},
      {1001, "Available · 1001 ms"}, {9000, "Not tested"},   {10000, "Test failed"},
      {11000, "Test failed"},        {-1, "Test failed"},    {0, "Fast · 0 ms"},
  };
  for (const auto& [delay, expected] : cases) {
    EXPECT_EQ(ServerLabels::health(*texts, server(1, "a", 0, {}, delay)), expected) << delay;
  }
}

TEST(ServerLabelsTest, SelectionNamesWhatItPointsToOrSaysUnavailable) {
  const auto texts = english();
  const ServerCatalog catalog({server(1, "Alpha", 0), server(2, "Beta", 7)}, {subscription(7, "Europe")});
  const ServerLabels labels(catalog);
  EXPECT_EQ(labels.selectionName(*texts, ServerSelection::automatic()), "Automatic selection");
  EXPECT_EQ(labels.selectionName(*texts, ServerSelection::source(0)), "Manual additions");
  EXPECT_EQ(labels.selectionName(*texts, ServerSelection::source(7)), "Europe");
  EXPECT_EQ(labels.selectionName(*texts, ServerSelection::server(1)), "Alpha");
  EXPECT_EQ(labels.selectionName(*texts, ServerSelection::source(8)), "Temporarily unavailable");
  EXPECT_EQ(labels.selectionName(*texts, ServerSelection::server(99)), "Temporarily unavailable");
}

TEST(ServerGroupsTest, GroupsComeUngroupedThenManualGroupsThenSubscriptionsByAscendingId) {
  const auto texts = english();
  // Rows of subscription 9 come before those of 3 in list order; groups still go by id. Group 5
  // was deleted meanwhile, so its server counts as ungrouped.
  const ServerCatalog catalog(
      {server(1, "s9-a", 9), server(2, "s3-a", 3), server(3, "m-loose", 0), server(4, "m-in-b", 0, 21),
       server(5, "m-orphan", 0, 5), server(6, "s9-b", 9), server(7, "gone-sub", 44)},
      {subscription(3, "Three"), subscription(9, "Nine")}, {manualGroup(20, "Second", 2), manualGroup(21, "First", 1)});
  const auto groups = ServerGroups(catalog, QString()).groups(*texts);
  EXPECT_EQ(ids(groups), (QStringList{"manual:ungrouped", "manual:21", "manual:20", "subscription:3", "subscription:9",
                                      "subscription:44"}));
  EXPECT_EQ(names(catalog, groups[0].rows), (QStringList{"m-loose", "m-orphan"}));
  EXPECT_EQ(groups[1].manualGroupId, 21);
  EXPECT_TRUE(groups[2].rows.empty());
  EXPECT_EQ(names(catalog, groups[4].rows), (QStringList{"s9-a", "s9-b"}));
  EXPECT_EQ(groups[5].name, "Manual additions");
  EXPECT_FALSE(groups[5].source.has_value());
  EXPECT_EQ(groups[5].selection, ServerSelection::source(44));
  EXPECT_TRUE(groups[0].manual());
  EXPECT_FALSE(groups[3].manual());
}

TEST(ServerGroupsTest, NoUngroupedGroupWithoutManualServersOrGroups) {
  const auto texts = english();
  const ServerCatalog catalog({server(1, "a", 3)}, {subscription(3, "Three")});
  EXPECT_EQ(ids(ServerGroups(catalog, QString()).groups(*texts)), (QStringList{"subscription:3"}));
  const ServerCatalog onlyGroup({}, {}, {manualGroup(4, "Empty", 0)});
  EXPECT_EQ(ids(ServerGroups(onlyGroup, QString()).groups(*texts)), (QStringList{"manual:ungrouped", "manual:4"}));
}

TEST(ServerGroupsTest, SearchKeepsMatchingGroupsWholeAndOtherGroupsWithTheirMatchingRows) {
  const auto texts = english();
  const ServerCatalog catalog({server(1, "Paris", 1), server(2, "Berlin", 1), server(3, "Reuters", 2),
                               server(4, "Tokyo", 2), server(5, "Lisbon", 0)},
                              {subscription(1, "Europe"), subscription(2, "World")});
  const auto groups = ServerGroups(catalog, QStringLiteral("  EU ")).groups(*texts);
  ASSERT_EQ(ids(groups), (QStringList{"subscription:1", "subscription:2"}));
  EXPECT_EQ(names(catalog, groups[0].visibleRows), (QStringList{"Paris", "Berlin"}));
  EXPECT_EQ(names(catalog, groups[1].visibleRows), (QStringList{"Reuters"}));
  EXPECT_EQ(groups[1].rows.size(), 2u);
  // Without filtering every group shows all its rows.
  const auto all = ServerGroups(catalog, QStringLiteral("eu")).groups(*texts, false);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].visibleRows.size(), 1u);
  // The source name counts too: "ungrouped" finds the loose manual server.
  const auto bySource = ServerGroups(catalog, QStringLiteral("ungrouped")).groups(*texts);
  ASSERT_EQ(ids(bySource), (QStringList{"manual:ungrouped"}));
}

// A keystroke filters the groups split once for the snapshot; the result must be what a whole
// new split with that search gives, whichever part of a row or group the text matches.
TEST(ServerGroupsTest, FilteringTheUnfilteredGroupsGivesWhatAFullSplitGives) {
  const auto texts = english();
  const ServerCatalog catalog({server(1, "Paris", 1), server(2, "Berlin", 1), server(3, "Reuters", 2),
                               server(4, "Tokyo", 2), server(5, "Lisbon", 0), server(6, "Home exit", 0, 8),
                               server(7, "Office", 0, 8), server(8, "Lost", 0, 99), server(9, "Kyiv", 44)},
                              {subscription(1, "Europe"), subscription(2, "World")}, {manualGroup(8, "Work", 0)});
  const std::vector<ServerGroup> unfiltered = ServerGroups(catalog, QString()).groups(*texts, false);
  for (const char* query : {"", "  ", "eu", "  EU ", "ungrouped", "work", "exit", "manual", "kyiv", "o", "zzz"}) {
    const QString q = QString::fromUtf8(query);
    EXPECT_EQ(ServerGroups(catalog, {}, q).filter(unfiltered), ServerGroups(catalog, q).groups(*texts)) << query;
  }
}

TEST(ServerGroupsTest, SourceNameOfManualAndSubscriptionRows) {
  const auto texts = english();
  const ServerCatalog catalog({server(1, "a", 0, 4), server(2, "b", 0, 99), server(3, "c", 5), server(4, "d", 6)},
                              {subscription(5, "Five")}, {manualGroup(4, "Home", 0)});
  const ServerGroups groups(catalog, QString());
  EXPECT_EQ(groups.sourceName(*texts, server(1, "a", 0, 4)), "Home");
  EXPECT_EQ(groups.sourceName(*texts, server(2, "b", 0, 99)), "Ungrouped");
  EXPECT_EQ(groups.sourceName(*texts, server(3, "c", 5)), "Five");
  EXPECT_EQ(groups.sourceName(*texts, server(4, "d", 6)), "Manual additions");
}

}  // namespace
}  // namespace tovik
