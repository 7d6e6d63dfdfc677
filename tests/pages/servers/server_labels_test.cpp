// Labels and groups of the server lists over catalogue snapshots built in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "l10n/lookup_app_localizations.h"
#include "pages/servers/server_labels.h"
#include "support/english_texts.h"

namespace tovik {
namespace {

using test::english;

// Checks how the rows of a catalogue snapshot are named, split into groups, narrowed by a search
// and still readable once the snapshot is gone. Small builders make rows, subscriptions and manual
// groups in memory, and further helpers flatten groups to strings, so that a failed comparison
// prints something legible. The grouping is held to a second implementation, plainSplit: both
// results pass through shape, so they differ only where the groups do. The tests share no state,
// since each builds its own catalogue and texts.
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

// The order argument, not the id, places a manual group among the others: group 21 with order 1 is
// listed before group 20 with order 2.
ManualServerGroupData manualGroup(std::int64_t id, const QString& name, std::int64_t order) {
  ManualServerGroupData g;
  g.id = id;
  g.name = name;
  g.sortOrder = order;
  return g;
}

// Keeps the order of the groups, so one comparison checks both which groups exist and how they are
// sorted.
QStringList ids(const std::vector<ServerGroup>& groups) {
  QStringList out;
  for (const auto& g : groups) out << g.id;
  return out;
}

// Takes each name through the catalogue's display row instead of reading the name field of the row
// directly.
QStringList names(const ServerCatalog& catalog, const ServerList& rows) {
  QStringList out;
  for (const CoreConfigData& r : rows) out << catalog.display(r).name;
  return out;
}

// Joins the ids in list order without spaces, such as "2,20,23"; an empty list gives an empty
// string.
QString rowIds(const ServerList& rows) {
  QStringList out;
  for (const CoreConfigData& r : rows) out << QString::number(r.id);
  return out.join(',');
}

// One group as a line: everything a list reads of it, rows by id.
QString shape(const QString& id, const QString& name, const std::optional<SubscriptionData>& source,
              const std::optional<ServerSelection>& selection, std::optional<std::int64_t> manualGroupId,
              const QString& rows, const QString& visible) {
  // An absent optional prints as "-", while a selection that has no id prints as -1, so the two
  // stay apart. Subscription 44 without stored data gives "source=- selection=44 manual=-". All
  // values go into one arg call, which replaces the markers in a single pass, so a percent sign in
  // a name is not expanded again.
  return QStringLiteral("%1 '%2' source=%3 selection=%4 manual=%5 rows=[%6] visible=[%7]")
      .arg(id, name, source ? QString::number(source->id) : QStringLiteral("-"),
           selection ? QString::number(selection->id.value_or(-1)) : QStringLiteral("-"),
           manualGroupId ? QString::number(*manualGroupId) : QStringLiteral("-"), rows, visible);
}

// Prints rows and visibleRows separately, because a search narrows only the second and a mistake
// in either must show.
QStringList shapes(const std::vector<ServerGroup>& groups) {
  QStringList out;
  for (const ServerGroup& g : groups) {
    out << shape(g.id, g.name, g.source, g.selection, g.manualGroupId, rowIds(g.rows), rowIds(g.visibleRows));
  }
  return out;
}

// The split as the lists define it, written the plain way (a walk over the host's rows for every
// group, a row kept by `matches`), to hold the one-walk split to.
QStringList plainSplit(const ServerCatalog& catalog, const std::vector<CoreConfigData>& servers,
                       const AppLocalizations& texts, const QString& query, bool filter) {
  // With the filter off the query counts as empty, which makes every group whole below. Otherwise
  // "  EURO " becomes "euro".
  const QString q = filter ? query.trimmed().toLower() : QString();
  // This object serves only for its matches call. Row matching is thus taken as given, and what
  // the plain split checks on its own is which group a row falls in, the order, and which groups
  // and rows stay.
  const ServerGroups labels(catalog, query);
  QStringList out;
  // Builds one group by walking all servers: rows receives every member, visible only those the
  // search leaves. Groups come out in the order of the add calls, so the order of the blocks below
  // is part of the expected result.
  const auto add = [&](const QString& id, const QString& name, const std::optional<SubscriptionData>& source,
                       const std::optional<ServerSelection>& selection, std::optional<std::int64_t> manualGroupId,
                       const std::function<bool(const CoreConfigData&)>& member) {
    QStringList rows;
    QStringList visible;
    // A group whose own name contains the query shows all its members, even those that do not
    // match: "eu" in "Europe" keeps every row of that subscription.
    const bool whole = q.isEmpty() || name.toLower().contains(q);
    for (const CoreConfigData& row : servers) {
      if (!member(row)) continue;
      rows << QString::number(row.id);
      if (whole || labels.matches(texts, row)) visible << QString::number(row.id);
    }
    // Drops a group only when neither its name nor one of its rows matches. Without a query whole
    // is true, so an empty manual group stays in the list.
    if (!whole && visible.isEmpty()) return;
    out << shape(id, name, source, selection, manualGroupId, rows.join(','), visible.join(','));
  };
  const std::vector<ManualServerGroupData> manualGroups = catalog.orderedManualGroups();
  const auto known = [&](std::int64_t id) {
    return std::any_of(manualGroups.begin(), manualGroups.end(), [id](const auto& g) { return g.id == id; });
  };
  // A single manual group is enough for the ungrouped entry to appear, even when no manual server
  // exists and it has no rows to show.
  const bool anyManual = std::any_of(servers.begin(), servers.end(), ServerCatalog::isManual);
  if (anyManual || !manualGroups.empty()) {
    add(kUngroupedGroupId, texts.manualGroupUngrouped(), std::nullopt, std::nullopt, std::nullopt,
        [&](const CoreConfigData& row) {
          // A row that names a group the catalogue does not hold falls back to ungrouped. In the
          // test below, "Orphan" points to group 77, which is not among 20, 21 and 22.
          return ServerCatalog::isManual(row) && (!row.manualGroupId || !known(*row.manualGroupId));
        });
  }
  for (const ManualServerGroupData& group : manualGroups) {
    add(manualGroupKey(group.id), group.name, std::nullopt, std::nullopt, group.id,
        [&](const CoreConfigData& row) { return ServerCatalog::isManual(row) && row.manualGroupId == group.id; });
  }
  // The set removes duplicates and yields ascending ids, whatever the list order of the rows. Ids
  // are gathered from the rows, so a subscription without a row in the given list gets no group.
  std::set<std::int64_t> subscriptions;
  for (const CoreConfigData& row : servers) {
    if (!ServerCatalog::isManual(row)) subscriptions.insert(row.subId);
  }
  for (const std::int64_t id : subscriptions) {
    // Rows can carry the id of a subscription that is not stored. Such a group has no source and
    // takes the fallback name, yet its selection still points to that id.
    const auto source = catalog.sourcesById().constFind(id);
    const std::optional<SubscriptionData> found =
        source == catalog.sourcesById().constEnd() ? std::nullopt : std::optional<SubscriptionData>(*source);
    add(subscriptionGroupKey(id), found ? found->name : texts.prototypeManualAdditions(), found,
        ServerSelection::source(id), std::nullopt,
        [id](const CoreConfigData& row) { return !ServerCatalog::isManual(row) && row.subId == id; });
  }
  return out;
}

TEST(ServerLabelsTest, HealthFollowsTheDelayThresholdsAndMarkers) {
  const auto texts = english();
  // The pairs sit on both sides of each limit: 500 is the last fast value and 1000 the last slow
  // one. 9000, 10000, 11000 and -1 are shown as states instead of milliseconds, whereas 0 still
  // reads as a measured delay.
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
  // Id 0 has no subscription in this catalogue and still gets a name, while the missing id 8
  // further down reads as unavailable.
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
  // Subscription 44 has no stored data and is listed because a row refers to it; it comes last by
  // its id, not for being unknown. Manual group 21 precedes 20 by its sort order.
  EXPECT_EQ(ids(groups), (QStringList{"manual:ungrouped", "manual:21", "manual:20", "subscription:3", "subscription:9",
                                      "subscription:44"}));
  EXPECT_EQ(names(catalog, groups[0].rows), (QStringList{"m-loose", "m-orphan"}));
  EXPECT_EQ(groups[1].manualGroupId, 21);
  // Group 20 has no servers. Manual groups come from the catalogue's own list, so an empty one is
  // still shown.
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
  // This catalogue has no servers at all; the one manual group brings the ungrouped entry with it.
  EXPECT_EQ(ids(ServerGroups(onlyGroup, QString()).groups(*texts)), (QStringList{"manual:ungrouped", "manual:4"}));
}

TEST(ServerGroupsTest, SearchKeepsMatchingGroupsWholeAndOtherGroupsWithTheirMatchingRows) {
  const auto texts = english();
  const ServerCatalog catalog({server(1, "Paris", 1), server(2, "Berlin", 1), server(3, "Reuters", 2),
                               server(4, "Tokyo", 2), server(5, "Lisbon", 0)},
                              {subscription(1, "Europe"), subscription(2, "World")});
  const auto groups = ServerGroups(catalog, QStringLiteral("  EU ")).groups(*texts);
  // The query is trimmed and compared without case. "Europe" matches by its name, "World" stays
  // because "Reuters" contains "eu", and the ungrouped entry goes because neither its name nor
  // "Lisbon" does.
  ASSERT_EQ(ids(groups), (QStringList{"subscription:1", "subscription:2"}));
  EXPECT_EQ(names(catalog, groups[0].visibleRows), (QStringList{"Paris", "Berlin"}));
  EXPECT_EQ(names(catalog, groups[1].visibleRows), (QStringList{"Reuters"}));
  // The search leaves rows complete: two servers here, of which one is visible.
  EXPECT_EQ(groups[1].rows.size(), 2u);
  // Without filtering every group shows all its rows.
  const auto all = ServerGroups(catalog, QStringLiteral("eu")).groups(*texts, false);
  EXPECT_EQ(all.size(), 3u);
  // The first group is the ungrouped one, back again with "Lisbon", although that row does not
  // match the query.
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
  // Split with an empty search and no filtering, so visibleRows starts out complete. The vector is
  // const and serves all queries below, so one query's result cannot narrow the input of the next.
  const std::vector<ServerGroup> unfiltered = ServerGroups(catalog, QString()).groups(*texts, false);
  // The queries hit different parts: "work" a manual group, "exit" a row inside it, "manual" the
  // fallback name of subscription 44, and "kyiv" the row under it. Blank ones must keep everything
  // and "zzz" nothing.
  for (const char* query : {"", "  ", "eu", "  EU ", "ungrouped", "work", "exit", "manual", "kyiv", "o", "zzz"}) {
    const QString q = QString::fromUtf8(query);
    EXPECT_EQ(ServerGroups(catalog, q).filter(unfiltered), ServerGroups(catalog, q).groups(*texts)) << query;
  }
}

// The groups are split in one walk over the servers and hold positions in the snapshot's rows;
// what they hold must be what the plain split gives: the same groups in the same order with the
// same rows, in a list order that is not the id order, with rows of every kind, for the whole
// catalogue and for a part of it (the final-exit picker's), searched and not.
TEST(ServerGroupsTest, TheOneWalkSplitGivesThePlainSplitsGroupsAndRows) {
  const auto texts = english();
  // These two rows differ from the others by their type. plainSplit asks ServerCatalog::isManual
  // where they belong, so the test states no answer of its own.
  SubscriptionData provider = subscription(6, "Provider");
  provider.mode = QStringLiteral("providerManaged");
  CoreConfigData remnawave = server(30, "Remnawave config", 6);
  remnawave.type = QStringLiteral("Remnawave");
  CoreConfigData raw = server(31, "Raw zero", 0);
  raw.type = QStringLiteral("raw");
  const ServerCatalog catalog(
      {server(1, "Zeta", 9), server(2, "alpha", 3), server(3, "Loose", 0), server(4, "Work laptop", 0, 21),
       server(5, "Orphan", 0, 77), server(6, "beta", 9), server(7, "Gone subscription", 44), server(8, "Home", 0, 20),
       server(9, "Euro one", 3), server(10, "Office", 0, 21), server(11, "euro two", 9), server(12, "Another loose", 0),
       server(13, "Delta", 3), remnawave, raw},
      {subscription(3, "Europe"), subscription(9, "Nine"), provider},
      {manualGroup(20, "Second", 2), manualGroup(21, "First", 1), manualGroup(22, "Empty", 3)}, ServerSortOrder::name);
  const ServerList& all = catalog.servers();
  // Every other row of the list: a part whose groups lose rows and subscriptions.
  std::vector<std::uint32_t> everyOther;
  // Pushes the snapshot position found at place i, not i itself. The list is sorted by name, so
  // the two numbers differ, and i alone would pick other rows. With 15 rows, i runs over 0, 2, up
  // to 14 and the part has 8.
  for (std::size_t i = 0; i < all.size(); i += 2) everyOther.push_back(all.positions()[i]);
  const ServerList part = all.withPositions(everyOther);

  for (const ServerList& servers : {all, part}) {
    // Copies the rows out, so the plain split works on ordinary values and does not depend on the
    // positions it is meant to check.
    const std::vector<CoreConfigData> plain(servers.begin(), servers.end());
    for (const char* query : {"", "eu", "  EURO ", "ungrouped", "first", "o", "manual", "nine", "zzz"}) {
      const QString q = QString::fromUtf8(query);
      for (const bool filter : {true, false}) {
        // Manual groups and subscription data come from the catalogue, the rows from the list
        // passed in. For the smaller list a manual group stays even without rows, whereas a
        // subscription that lost all its rows disappears.
        const ServerGroups split(catalog, servers, q);
        EXPECT_EQ(shapes(split.groups(*texts, filter)), plainSplit(catalog, plain, *texts, q, filter))
            << query << " filter " << filter << " servers " << servers.size();
      }
    }
  }
  // The catalogue's own servers are the default.
  EXPECT_EQ(ServerGroups(catalog, QStringLiteral("eu")).groups(*texts),
            ServerGroups(catalog, all, QStringLiteral("eu")).groups(*texts));
  // An unfiltered group shows its rows through the same positions.
  for (const ServerGroup& group : ServerGroups(catalog, QString()).groups(*texts)) {
    EXPECT_TRUE(group.visibleRows.sameView(group.rows)) << group.id.toStdString();
  }
}

// A view held by a list keeps its rows: the catalogue moving on (rows changed and removed, the
// old snapshot gone) changes nothing in the groups read from it.
TEST(ServerGroupsTest, GroupsKeptFromAnOldSnapshotStillReadTheirRows) {
  const auto texts = english();
  std::vector<CoreConfigData> rows;
  // The remainder spreads 3000 rows evenly, 1000 for each id: 0 for manual servers, 1 for the
  // stored subscription and 2 for one without data.
  for (std::int64_t id = 1; id <= 3000; ++id) rows.push_back(server(id, QStringLiteral("Server %1").arg(id), id % 3));
  auto catalog =
      std::make_unique<ServerCatalog>(std::move(rows), std::vector<SubscriptionData>{subscription(1, "One")});
  const std::vector<ServerGroup> kept = ServerGroups(*catalog, QStringLiteral("server 2")).groups(*texts);
  ASSERT_EQ(ids(kept), (QStringList{"manual:ungrouped", "subscription:1", "subscription:2"}));

  CoreConfigData renamed = server(1, "Renamed", 1);
  // The new catalogue is built from the old one before the assignment frees the old, so the
  // arguments are read while it still lives. Row 1 gets a new name and rows 2 to 6 go.
  catalog = std::make_unique<ServerCatalog>(catalog->withChangedRows({renamed}, {2, 3, 4, 5, 6}));
  catalog = std::make_unique<ServerCatalog>(catalog->copyWith(std::vector<CoreConfigData>{}));
  // No catalogue is left from here on. The checks below read only what the kept groups hold
  // themselves.
  catalog.reset();

  EXPECT_EQ(kept[1].rows.size(), 1000u);
  EXPECT_EQ(kept[1].rows.front().name, "Server 1");
  // The last id with remainder 1 is 999 * 3 + 1 = 2998.
  EXPECT_EQ(kept[1].rows.back().id, 2998);
  // Ids with remainder 2 whose name contains "server 2" begin with 2, 20, 23, 26 and 29. With
  // their commas these are exactly 14 characters; id 2 is among them although it was removed from
  // the catalogue later.
  EXPECT_EQ(rowIds(kept[2].visibleRows).left(14), "2,20,23,26,29,");
  EXPECT_EQ(kept[2].visibleRows[0].name, "Server 2");
}

TEST(ServerGroupsTest, SourceNameOfManualAndSubscriptionRows) {
  const auto texts = english();
  const ServerCatalog catalog({server(1, "a", 0, 4), server(2, "b", 0, 99), server(3, "c", 5), server(4, "d", 6)},
                              {subscription(5, "Five")}, {manualGroup(4, "Home", 0)});
  const ServerGroups groups(catalog, QString());
  EXPECT_EQ(groups.sourceName(*texts, server(1, "a", 0, 4)), "Home");
  // Group 99 is not stored, so the row takes the name of the ungrouped entry, as it does in the
  // split. In the same way subscription 6, which has no data, gets the fallback name below.
  EXPECT_EQ(groups.sourceName(*texts, server(2, "b", 0, 99)), "Ungrouped");
  EXPECT_EQ(groups.sourceName(*texts, server(3, "c", 5)), "Five");
  EXPECT_EQ(groups.sourceName(*texts, server(4, "d", 6)), "Manual additions");
}

}  // namespace
}  // namespace tovik
