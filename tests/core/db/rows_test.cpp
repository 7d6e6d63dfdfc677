// Row records, partial rows and stored enumerations: defaults, refused partial rows, booleans,
// dates, names, equality and hashing, the joined-result prefix, and the protected age key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/core_config_type.h"
#include "core/db/subscription_enums.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

class RowsTest : public DbTest {};

TEST_F(RowsTest, NewRowsTakeTheColumnDefaults) {
  // A whole second, because stored dates lose their milliseconds and the comparison below would
  // fail otherwise.
  const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
  const auto subId = run(
      SubscriptionDao(db()).insertRow(SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("u"), when)));
  const auto subscription = run(SubscriptionDao(db()).searchRow(subId));
  ASSERT_TRUE(subscription);
  // The defaults are spelled out here instead of being taken from the schema, so a changed default
  // in the schema fails this test.
  EXPECT_EQ(subscription->panel, QStringLiteral("generic"));
  EXPECT_EQ(subscription->mode, QStringLiteral("appManaged"));
  EXPECT_FALSE(subscription->hwidEnabled);
  EXPECT_FALSE(subscription->notifyExpire);
  EXPECT_FALSE(subscription->collapseLocked);
  EXPECT_TRUE(subscription->appearanceEnabled);
  EXPECT_EQ(subscription->timestamp, when);
  // Each of these is an optional, and the test is for a value being present: one filled slot makes
  // the whole expression true.
  EXPECT_FALSE(subscription->userAgent || subscription->ageSecretKey || subscription->agePublicKey ||
               subscription->hwid || subscription->uploadBytes || subscription->userInfoUpdatedAt ||
               subscription->profileLogoData || subscription->fallbackDomain);

  const auto geoId = run(GeoDataDao(db()).insertRow(GeoDataCompanion::insert(
      QStringLiteral("g"), QStringLiteral("ip"), QStringLiteral("https://x/g.dat"), when, 1, 2)));
  // This flag defaults to true, unlike most of the flags checked here.
  EXPECT_TRUE(run(GeoDataDao(db()).searchRow(geoId))->installed);

  const auto profileId = run(
      RoutingProfileDao(db()).insertRow(RoutingProfileCompanion::insert(QStringLiteral("p"), QStringLiteral("e30="))));
  EXPECT_FALSE(run(RoutingProfileDao(db()).searchRow(profileId))->advanced);

  const auto serverId = run(CoreConfigDao(db()).insertRow(
      CoreConfigCompanion::insert(QStringLiteral("n"), QStringLiteral("outbound"), QStringLiteral("t"), 9000, 0)));
  const auto server = run(CoreConfigDao(db()).searchRow(serverId));
  EXPECT_EQ(server->manualSortOrder, 0);
  EXPECT_FALSE(server->favorite);
  EXPECT_FALSE(server->manualGroupId);
  EXPECT_FALSE(server->data);
}

// Each case lacks exactly one required column. InvalidDataError instead of SqliteError shows that
// the companion's own check refused the row, not a NOT NULL constraint in the database.
TEST_F(RowsTest, AnInsertWithoutARequiredColumnIsRefusedBeforeAnySql) {
  struct Case {
    const char* name;
    CoreConfigCompanion row;
  };
  CoreConfigCompanion noDelay;
  noDelay.name = QStringLiteral("n");
  noDelay.type = QStringLiteral("outbound");
  // An empty text counts as given; what gets refused is a slot that was not set.
  noDelay.tags = QString();
  noDelay.subId = std::int64_t{0};
  // The copy also lacks the delay, so that is filled in below and sub_id alone stays absent.
  CoreConfigCompanion noSubId = noDelay;
  noSubId.subId = Value<std::int64_t>();
  noSubId.delay = std::int64_t{1};
  // The first member is the column name expected in the findings, so it is sub_id and not the
  // field name subId.
  for (const Case& c : {Case{"delay", noDelay}, Case{"sub_id", noSubId}}) {
    try {
      run(CoreConfigDao(db()).insertRow(c.row));
      // ADD_FAILURE records the failure and goes on, so the second case still runs; FAIL would
      // leave the test.
      ADD_FAILURE() << c.name;
    } catch (const InvalidDataError& error) {
      EXPECT_THAT(error.findings().join(' ').toStdString(), ::testing::HasSubstr(c.name));
    }
  }
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")), 0);
}

TEST_F(RowsTest, BooleansReadAnyNonZeroAsTrueAndTheChecksRefuseOtherValues) {
  const auto id = run(CoreConfigDao(db()).insertRow(
      CoreConfigCompanion::insert(QStringLiteral("n"), QStringLiteral("raw"), QString(), 1, 0)));
  // Written by another program that disabled the checks: 2 still reads as true.
  exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
  exec(QStringLiteral("UPDATE core_config SET favorite = 2 WHERE id = ?"), sqlParams(id));
  exec(QStringLiteral("PRAGMA ignore_check_constraints = 0"));
  EXPECT_TRUE(run(CoreConfigDao(db()).searchRow(id))->favorite);

  // The statement that was accepted a moment ago now fails, which also proves that the checks are
  // on again.
  EXPECT_THROW(exec(QStringLiteral("UPDATE core_config SET favorite = 2 WHERE id = ?"), sqlParams(id)), SqliteError);
  // An id of 2 is refused for this table, and the count below confirms that no row was left
  // behind.
  EXPECT_THROW(exec(QStringLiteral("INSERT INTO connection_config (id, configuration_json) VALUES (2, '{}')")),
               SqliteError);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM connection_config")), 0);
}

// The remainder is dropped toward zero, not downward: 1999 ms gives 1, and -1500 ms gives -1 where
// rounding down would give -2. Reading back yields the whole second, so the 123 ms of the last
// case are lost for good.
TEST_F(RowsTest, DatesAreStoredAsWholeSecondsWithTheRemainderDropped) {
  struct Case {
    std::int64_t milliseconds;
    std::int64_t stored;
  };
  for (const Case c : {Case{1999, 1}, Case{-1500, -1}, Case{1700000000123, 1700000000}}) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(c.milliseconds);
    const auto id = run(GeoDataDao(db()).insertRow(
        GeoDataCompanion::insert(QStringLiteral("g"), QStringLiteral("ip"), QStringLiteral("u"), when, 0, 0)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT timestamp FROM geo_data WHERE id = ?"), sqlParams(id)), c.stored);
    EXPECT_EQ(run(GeoDataDao(db()).searchRow(id))->timestamp, QDateTime::fromSecsSinceEpoch(c.stored));
  }
}

// Matching is case-sensitive, and the spelling differs between enumerations: the server type is
// Remnawave, the panel remnawave. An unknown or null text gives nullopt, not an exception or a
// default value.
TEST(StoredEnumerationTest, NamesAreMatchedExactly) {
  EXPECT_EQ(coreConfigTypeFromString(QStringLiteral("Remnawave")), CoreConfigType::Remnawave);
  EXPECT_EQ(coreConfigTypeFromString(QStringLiteral("remnawave")), std::nullopt);
  EXPECT_EQ(subscriptionPanelFromString(QStringLiteral("remnawave")), SubscriptionPanel::remnawave);
  EXPECT_EQ(subscriptionModeFromString(QStringLiteral("providerManaged")), SubscriptionMode::providerManaged);
  EXPECT_EQ(subscriptionModeFromString(QStringLiteral("ProviderManaged")), std::nullopt);
  EXPECT_EQ(coreConfigTypeFromString(QString()), std::nullopt);
  EXPECT_EQ(subscriptionPanelFromString(QString()), std::nullopt);
  EXPECT_EQ(subscriptionModeFromString(QString()), std::nullopt);
  EXPECT_EQ(coreConfigTypeDebugText(CoreConfigType::raw), QStringLiteral("CoreConfigType.raw"));
  EXPECT_EQ(subscriptionModeDebugText(SubscriptionMode::appManaged), QStringLiteral("SubscriptionMode.appManaged"));
}

TEST(RowRecordTest, EqualityAndHashCompareBytesByContent) {
  SubscriptionData a;
  a.name = QStringLiteral("s");
  // The length is passed explicitly, so the bytes are taken as binary data and not up to a
  // terminating zero.
  a.profileLogoData = QByteArray("\x89PNG", 4);
  SubscriptionData b = a;
  // Copying a QByteArray shares its buffer, so the bytes are built anew here. The pointer check
  // below confirms it; with a shared buffer, a comparison by address would pass as well.
  b.profileLogoData = QByteArray(std::string("\x89PNG", 4).c_str(), 4);  // another buffer
  ASSERT_NE(a.profileLogoData->constData(), b.profileLogoData->constData());
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.appearanceEnabled = false;
  EXPECT_NE(a, b);
  // Unequal rows may share a hash in general. For this pair the check shows that the changed flag
  // takes part in the hash.
  EXPECT_NE(qHash(a), qHash(b));
}

// A record prints null for an empty optional and nothing for an empty text, while a companion
// prints absent for a slot that was not set. The two must stay distinct, since absent means the
// caller gave no value.
TEST(RowRecordTest, TextFormsNameEveryFieldAndAbsentSlots) {
  // The values are positional, in the field order that the expected text below shows.
  const CoreConfigData row{
      7, QStringLiteral("n"), QStringLiteral("raw"), QString(), std::nullopt, 9000, 0, std::nullopt, 0, true};
  EXPECT_EQ(row.toString(),
            QStringLiteral("CoreConfigData(id: 7, name: n, type: raw, tags: , data: null, delay: 9000, subId: 0, "
                           "manualGroupId: null, manualSortOrder: 0, favorite: true)"));
  const auto companion = RoutingProfileCompanion::insert(QStringLiteral("p"), QStringLiteral("d"));
  EXPECT_EQ(companion.toString(),
            QStringLiteral("RoutingProfileCompanion(id: absent, name: p, advanced: absent, data: d)"));
  // Converting a record fills the companion's slot even where the value could equal a default.
  EXPECT_EQ(row.toCompanion().favorite, Value<bool>(true));
}

// The join returns two names: core_config.name holds "joined" and the plain name holds the group's
// "g". If the mapping ignored the prefix, it would pick up the wrong one.
TEST_F(RowsTest, AJoinedResultIsMappedThroughTheTablePrefix) {
  const auto groupId =
      run(ManualServerGroupDao(db()).insertRow(ManualServerGroupCompanion::insert(QStringLiteral("g"))));
  auto row = CoreConfigCompanion::insert(QStringLiteral("joined"), QStringLiteral("outbound"), QString(), 5, 0);
  // The slot of a nullable column takes an optional, so a given null can be told from a slot left
  // absent.
  row.manualGroupId = std::optional<std::int64_t>(groupId);
  run(CoreConfigDao(db()).insertRow(row));
  const SqlResult joined = run(db().select(QStringLiteral(
      "SELECT c.id AS \"core_config.id\", c.name AS \"core_config.name\", c.type AS \"core_config.type\", "
      "c.tags AS \"core_config.tags\", c.data AS \"core_config.data\", c.delay AS \"core_config.delay\", "
      "c.sub_id AS \"core_config.sub_id\", c.manual_group_id AS \"core_config.manual_group_id\", "
      "c.manual_sort_order AS \"core_config.manual_sort_order\", c.favorite AS \"core_config.favorite\", "
      "g.name AS name FROM core_config c JOIN manual_server_group g ON g.id = c.manual_group_id")));
  // The arguments are the result, the row index and the prefix, which is put with a dot before
  // each column name.
  const CoreConfigData mapped = AppDatabase::coreConfig().map(joined, 0, QStringLiteral("core_config"));
  EXPECT_EQ(mapped.name, QStringLiteral("joined"));
  EXPECT_EQ(mapped.manualGroupId, groupId);
  EXPECT_THROW(AppDatabase::coreConfig().map(joined, 0), StateError);  // no plain "id" column
}

// The query builds a complete row without a table. data and manual_group_id are NULL too, but
// those columns are nullable, so the NULL name is what makes the mapping throw.
TEST_F(RowsTest, ANullInARequiredColumnFailsTheRead) {
  const SqlResult result = run(db().select(
      QStringLiteral("SELECT 1 AS id, NULL AS name, 'raw' AS type, '' AS tags, NULL AS data, 0 AS delay, 0 AS sub_id, "
                     "NULL AS manual_group_id, 0 AS manual_sort_order, 0 AS favorite")));
  EXPECT_THROW(AppDatabase::coreConfig().map(result, 0), StateError);
}

TEST_F(RowsTest, TheAgeSecretKeyIsStoredProtectedAndReadInTheClear) {
  const QString key = QStringLiteral("AGE-SECRET-KEY-1ABCDEF");
  auto row = SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("u"), QDateTime::currentDateTime());
  row.ageSecretKey = std::optional<QString>(key);
  const auto id = run(SubscriptionDao(db()).insertRow(row));
  // A plain select bypasses the record mapping, so it shows the text as it is stored.
  const SqlResult stored = run(db().select(QStringLiteral("SELECT age_secret_key FROM subscription")));
  const QString raw = std::get<QString>(stored.rows().at(0).at(0));
  // Looking for a fragment also catches a key that was stored in the clear with something put
  // around it.
  EXPECT_FALSE(raw.contains(QStringLiteral("ABCDEF")));
  auto read = run(SubscriptionDao(db()).searchRow(id));
  EXPECT_EQ(read->ageSecretKey, key);

  // A plain key written by an older version reads as it is, and is protected at its next write.
  exec(QStringLiteral("UPDATE subscription SET age_secret_key = ? WHERE id = ?"), sqlParams(key, id));
  read = run(SubscriptionDao(db()).searchRow(id));
  EXPECT_EQ(read->ageSecretKey, key);
  // The record holds the key in the clear, and writing it back unchanged is enough to get it
  // protected.
  run(SubscriptionDao(db()).updateRow(*read));
  const SqlResult rewritten = run(db().select(QStringLiteral("SELECT age_secret_key FROM subscription")));
  EXPECT_NE(std::get<QString>(rewritten.rows().at(0).at(0)), key);

  // A key protected for someone else cannot be read back: it reads as absent, nothing fails.
  exec(QStringLiteral("UPDATE subscription SET age_secret_key = ? WHERE id = ?"),
       sqlParams(QStringLiteral("protected:bm90LW91cnM="), id));
  EXPECT_FALSE(run(SubscriptionDao(db()).searchRow(id))->ageSecretKey);

  // Without protection the key is never written in the clear: the write fails.
  protector_->failing = true;
  // The record still comes from the earlier search; the key is set again so that this write surely
  // carries one to protect.
  read->ageSecretKey = key;
  EXPECT_THROW(run(SubscriptionDao(db()).updateRow(*read)), StateError);
}

}  // namespace
}  // namespace tovik::test
