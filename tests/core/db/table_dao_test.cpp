// The storage rules of subscriptions, routing data, routing profiles, manual groups and the
// single connection configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db_test_support.h"

namespace tovik::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Seeds tables through the DAOs, runs one operation and compares what is left, by plain SQL or by
// another DAO call. A DAO is built afresh for each call, on the database or, inside a commit, on
// the Transaction. The tables have no foreign keys, so links such as a server's sub_id hold only
// as far as the DAOs look after them. A second fixture covers the one-row connection table.
class TableDaoTest : public DbTest {
 protected:
  std::int64_t addSubscription(const QString& url) {
    return run(SubscriptionDao(db()).insertRow(
        SubscriptionCompanion::insert(QStringLiteral("s"), url, QDateTime::currentDateTime())));
  }
  // The tests use a subId of 0 for servers that belong to no subscription.
  std::int64_t addServer(const char* type, std::int64_t subId, bool favorite = false) {
    auto row = CoreConfigCompanion::insert(QStringLiteral("n"), QString::fromLatin1(type), QString(), 9000, subId);
    row.favorite = favorite;
    return run(CoreConfigDao(db()).insertRow(row));
  }
  // Reads the table itself, so raw rows show up too. Sorted by id, the list follows the order of
  // insertion, which lets ElementsAre name the survivors in sequence.
  std::vector<std::int64_t> serverIds() {
    const SqlResult result = run(db().select(QStringLiteral("SELECT id FROM core_config ORDER BY id")));
    std::vector<std::int64_t> ids;
    for (const auto& row : result.rows()) ids.push_back(std::get<std::int64_t>(row[0]));
    return ids;
  }
  std::int64_t addGeo(std::optional<std::int64_t> id, const char* name, bool installed) {
    auto row = GeoDataCompanion::insert(QString::fromLatin1(name), QStringLiteral("ip"), QStringLiteral("u"),
                                        QDateTime::currentDateTime(), 1, 1);
    // Left unset, the id is assigned by SQLite; the tests set it only for the built-in rows with
    // negative ids.
    if (id) row.id = *id;
    row.installed = installed;
    return run(GeoDataDao(db()).insertRow(row));
  }
};

TEST_F(TableDaoTest, DeleteConfigsRemovesTheSubscriptionsServersButFavouritesAndKeptOnes) {
  const auto sub = addSubscription(QStringLiteral("https://a"));
  const auto other = addSubscription(QStringLiteral("https://b"));
  const auto outbound = addServer("outbound", sub);
  const auto provider = addServer("Remnawave", sub);
  const auto favourite = addServer("outbound", sub, true);
  const auto raw = addServer("raw", sub);
  const auto kept = addServer("outbound", sub);
  const auto manual = addServer("outbound", 0);
  const auto others = addServer("outbound", other);

  // Only outbound and provider go. The others survive for different reasons: the favourite flag,
  // the raw type, the list of kept ids, and a sub_id of another owner for the last two.
  EXPECT_EQ(run(SubscriptionDao(db()).deleteConfigs(sub, {kept})), 2);
  EXPECT_THAT(serverIds(), ElementsAre(favourite, raw, kept, manual, others));
  // An empty list exempts nothing, so the row kept before is now deleted.
  EXPECT_EQ(run(SubscriptionDao(db()).deleteConfigs(sub, {})), 1);
  EXPECT_THAT(serverIds(), ElementsAre(favourite, raw, manual, others));
  (void)outbound;
  (void)provider;
}

TEST_F(TableDaoTest, DeleteRowTakesTheSubscriptionsServersFavouritesIncluded) {
  const auto sub = addSubscription(QStringLiteral("https://a"));
  addServer("outbound", sub, true);
  addServer("Remnawave", sub);
  const auto raw = addServer("raw", sub);
  const auto manual = addServer("outbound", 0);
  // The result counts the subscription alone, although two servers went with it. The raw row stays
  // even though it still names the deleted id.
  EXPECT_EQ(run(SubscriptionDao(db()).deleteRow(sub)), 1);
  EXPECT_THAT(serverIds(), ElementsAre(raw, manual));
  EXPECT_FALSE(run(SubscriptionDao(db()).searchRow(sub)));

  // Nothing to delete: no server row is touched, whatever names that id.
  addServer("outbound", 555);
  // No subscription has this id, so the server naming it must remain: raw, manual and this one
  // make three.
  EXPECT_EQ(run(SubscriptionDao(db()).deleteRow(555)), 0);
  EXPECT_EQ(serverIds().size(), 3u);
  // On a closed database any statement throws StateError, so a plain 0 for id 0 proves that the
  // call returned before reaching SQLite.
  run(db().close());
  EXPECT_EQ(run(SubscriptionDao(db()).deleteRow(0)), 0);  // no statement at all
}

TEST_F(TableDaoTest, UrlExistsCanExcludeARow) {
  const auto id = addSubscription(QStringLiteral("https://a"));
  EXPECT_TRUE(run(SubscriptionDao(db()).urlExists(QStringLiteral("https://a"))));
  // Excluding its own id lets a subscription keep its address when it is edited.
  EXPECT_FALSE(run(SubscriptionDao(db()).urlExists(QStringLiteral("https://a"), id)));
  // The comparison respects upper and lower case.
  EXPECT_FALSE(run(SubscriptionDao(db()).urlExists(QStringLiteral("https://A"))));
  addSubscription(QStringLiteral("https://a"));
  // The table accepts the same address twice, but the lookup expects at most one match and throws
  // on two instead of answering true.
  EXPECT_THROW(run(SubscriptionDao(db()).urlExists(QStringLiteral("https://a"))), StateError);
}

TEST_F(TableDaoTest, SubscriptionUpdateWritesEveryColumn) {
  const auto id = addSubscription(QStringLiteral("https://a"));
  // Starting from the row as read back means its timestamp already has the stored precision, so
  // the whole-row comparison below can be exact.
  auto row = *run(SubscriptionDao(db()).searchRow(id));
  row.mode = QStringLiteral("providerManaged");
  // The length is given because the first byte is zero; read as a C string, the array would be
  // empty.
  row.profileLogoData = QByteArray("\0\1\2", 3);
  row.userInfoUpdatedAt = QDateTime::fromSecsSinceEpoch(1234);
  row.appearanceEnabled = false;
  EXPECT_TRUE(run(SubscriptionDao(db()).updateRow(row)));
  EXPECT_EQ(*run(SubscriptionDao(db()).searchRow(id)), row);
  // An update of an unknown id reports false and inserts nothing, which the count of one from
  // clear() confirms.
  row.id = 999;
  EXPECT_FALSE(run(SubscriptionDao(db()).updateRow(row)));
  EXPECT_EQ(run(SubscriptionDao(db()).clear()), 1);
}

TEST_F(TableDaoTest, RoutingDataQueriesSplitBuiltInCustomAndPublishedRows) {
  // Two independent properties are crossed here: the sign of the id tells built-in from custom,
  // and installed tells published from not yet published.
  addGeo(-1, "geoip", true);
  addGeo(-2, "geosite", false);
  const auto custom = addGeo(std::nullopt, "mine", true);
  const auto staged = addGeo(std::nullopt, "staged", false);
  // The negative ids stored before do not pull the numbering below 1.
  EXPECT_EQ(custom, 1);  // custom sources are numbered from 1

  auto names = [](const std::vector<GeoDataData>& rows) {
    QStringList result;
    for (const auto& row : rows) result << row.name;
    return result;
  };
  // allRows() gives the custom rows, installed or not; publishedRows() gives the installed ones,
  // built-in or not; allSources() gives all four.
  EXPECT_THAT(names(run(GeoDataDao(db()).allRows())), UnorderedElementsAre("mine", "staged"));
  EXPECT_THAT(names(run(GeoDataDao(db()).publishedRows())), UnorderedElementsAre("geoip", "mine"));
  EXPECT_EQ(run(GeoDataDao(db()).allSources()).size(), 4u);
  EXPECT_EQ(run(GeoDataDao(db()).searchRowByName(QStringLiteral("staged")))->id, staged);
  EXPECT_FALSE(run(GeoDataDao(db()).searchRowByName(QStringLiteral("Staged"))));

  auto row = *run(GeoDataDao(db()).searchRow(staged));
  row.installed = true;
  row.ruleCount = 77;
  EXPECT_TRUE(run(GeoDataDao(db()).updateRow(row)));
  EXPECT_EQ(*run(GeoDataDao(db()).searchRow(staged)), row);

  // Being installed by now does not protect staged: both rows with positive ids go.
  EXPECT_EQ(run(GeoDataDao(db()).clearCustom()), 2);
  EXPECT_THAT(names(run(GeoDataDao(db()).allSources())), UnorderedElementsAre("geoip", "geosite"));
  // Of the two built-in rows only geoip is installed, so geosite stays.
  EXPECT_EQ(run(GeoDataDao(db()).clearPublished()), 1);
  EXPECT_THAT(names(run(GeoDataDao(db()).allSources())), UnorderedElementsAre("geosite"));
  EXPECT_EQ(run(GeoDataDao(db()).deleteRow(-2)), 1);
  EXPECT_EQ(run(GeoDataDao(db()).clear()), 0);
}

TEST_F(TableDaoTest, AtMostThreeRoutingProfiles) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(run(RoutingProfileDao(db()).insertRow(
        RoutingProfileCompanion::insert(QStringLiteral("p%1").arg(i), QStringLiteral("e30=")))));
  }
  // EXPECT_THROW would check only the type. Catching the error here also pins its text, and
  // ADD_FAILURE covers the case that nothing is thrown.
  try {
    run(RoutingProfileDao(db()).insertRow(RoutingProfileCompanion::insert(QStringLiteral("p4"), QStringLiteral("x"))));
    ADD_FAILURE();
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "At most three custom routing profiles are allowed");
  }
  EXPECT_EQ(run(RoutingProfileDao(db()).allRows()).size(), 3u);
  // The limit counts the rows present, so one deletion makes room for one insertion.
  EXPECT_EQ(run(RoutingProfileDao(db()).deleteRow(ids[1])), 1);
  const auto fourth = run(
      RoutingProfileDao(db()).insertRow(RoutingProfileCompanion::insert(QStringLiteral("p4"), QStringLiteral("x"))));
  EXPECT_GT(fourth, ids[2]);  // ids are never given twice

  auto row = *run(RoutingProfileDao(db()).searchRow(fourth));
  row.advanced = true;
  EXPECT_TRUE(run(RoutingProfileDao(db()).updateRow(row)));
  EXPECT_TRUE(run(RoutingProfileDao(db()).searchRow(fourth))->advanced);
  EXPECT_EQ(run(RoutingProfileDao(db()).clear()), 3);
}

TEST_F(TableDaoTest, GroupsAreOrderedBySortOrderThenId) {
  auto group = [&](const char* name, std::int64_t order) {
    auto row = ManualServerGroupCompanion::insert(QString::fromLatin1(name));
    row.sortOrder = order;
    return run(ManualServerGroupDao(db()).insertRow(row));
  };
  // Inserted as b, a, c but expected as a, b, c: a leads with order 0, then b and c tie at 1 and
  // the lower id wins.
  const auto b = group("b", 1);
  const auto a = group("a", 0);
  const auto c = group("c", 1);
  const auto rows = run(ManualServerGroupDao(db()).allRows());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, a);
  EXPECT_EQ(rows[1].id, b);
  EXPECT_EQ(rows[2].id, c);

  auto grouped = CoreConfigCompanion::insert(QStringLiteral("n"), QStringLiteral("outbound"), QString(), 1, 0);
  grouped.manualGroupId = std::optional<std::int64_t>(b);
  run(CoreConfigDao(db()).insertRow(grouped));
  // No foreign key links core_config to the groups, so the deletion succeeds while a server still
  // names b.
  EXPECT_EQ(run(ManualServerGroupDao(db()).deleteRow(b)), 1);
  // The group's servers keep naming it; the group service moves them.
  EXPECT_EQ(scalar(QStringLiteral("SELECT manual_group_id FROM core_config")), b);
}

// Tests the single row through read(), commit() and reset(), and sets what the DAO answers against
// what the table really holds.
class ConnectionConfigTest : public DbTest {
 protected:
  ConnectionConfigDao dao() { return ConnectionConfigDao(db()); }
  // Joins the whole table as id:json pairs, so an empty string means no row, and a second row
  // would show as well.
  QString stored() {
    const SqlResult result = run(db().select(QStringLiteral("SELECT id, configuration_json FROM connection_config")));
    QStringList rows;
    for (const auto& row : result.rows()) {
      rows << QString::number(std::get<std::int64_t>(row[0])) + ":" + std::get<QString>(row[1]);
    }
    return rows.join(';');
  }
};

TEST_F(ConnectionConfigTest, AnEmptyTableReadsAsTheDefaultRow) {
  const auto row = run(dao().read());
  EXPECT_EQ(row.id, 1);
  // This default comes from the DAO and differs from the '{}' that the column itself defaults to.
  EXPECT_EQ(row.configurationJson, QStringLiteral("{\"connection\":{\"trafficMode\":\"allVpn\"}}"));
  run(dao().commit(QStringLiteral("{\"a\":1}")));
  EXPECT_EQ(stored(), QStringLiteral("1:{\"a\":1}"));
  // The second commit replaces row 1 instead of adding another, which the table's CHECK on the id
  // would refuse.
  run(dao().commit(QStringLiteral("{\"a\":2}")));
  EXPECT_EQ(run(dao().read()).configurationJson, QStringLiteral("{\"a\":2}"));
  // Resetting deletes the row rather than storing the default, so the table is empty while read()
  // still answers with the default row.
  run(dao().reset());
  EXPECT_EQ(stored(), QString());
  EXPECT_EQ(run(dao().read()), ConnectionConfigDao::defaultRow());
}

TEST_F(ConnectionConfigTest, TheWriterRunsInsideTheCommit) {
  std::int64_t serverId = 0;
  run(dao().commit(QStringLiteral("{\"b\":1}"), [&](Transaction& tx) -> QCoro::Task<void> {
    // Building the DAO on tx makes the insert part of the commit's own transaction. The id goes
    // out through the captured variable, which is set once run() returns.
    serverId = co_await CoreConfigDao(tx).insertAssetRow(
        CoreConfigCompanion::insert(QStringLiteral("n"), QStringLiteral("outbound"), QString(), 9000, 0));
  }));
  EXPECT_TRUE(run(CoreConfigDao(db()).searchRow(serverId)));
  EXPECT_EQ(stored(), QStringLiteral("1:{\"b\":1}"));
}

TEST_F(ConnectionConfigTest, ACommitWhoseWriterThrowsLeavesTheTablesExactlyAsBefore) {
  auto failingCommit = [&](const QString& text) {
    return dao().commit(text, [&](Transaction& tx) -> QCoro::Task<void> {
      // The insert comes before the throw so that there is something to roll back.
      co_await CoreConfigDao(tx).insertRow(
          CoreConfigCompanion::insert(QStringLiteral("n"), QStringLiteral("outbound"), QString(), 9000, 0));
      throw std::runtime_error("writer failed");
    });
  };
  // Both starting states matter: after the failure an empty table must still have no row, and an
  // existing row must keep its old text.
  for (const QString& before : {QString(), QStringLiteral("{\"kept\":true}")}) {
    if (!before.isEmpty()) run(dao().commit(before));
    const QString was = stored();
    try {
      run(failingCommit(QStringLiteral("{\"new\":1}")));
      ADD_FAILURE() << "the writer's failure should pass on";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "writer failed");
    }
    EXPECT_EQ(stored(), was);
    // The server inserted by the writer must vanish with the configuration, so the count is zero
    // in both rounds.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")), 0);
  }
}

}  // namespace
}  // namespace tovik::test
