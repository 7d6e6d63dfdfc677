// Server rows: which rows are active servers, the raw limit, provider rows, the manual order,
// the typed update, and the batch writer's all-or-nothing rule.
#include <gmock/gmock.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "core/db/server_row_log.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

using ::testing::ElementsAre;

class CoreConfigDaoTest : public DbTest {
 protected:
  CoreConfigDao dao() { return CoreConfigDao(db()); }

  static CoreConfigCompanion server(const char* type, std::int64_t subId, const char* name = "s") {
    auto row = CoreConfigCompanion::insert(QString::fromUtf8(name), QString::fromLatin1(type), QString(), 9000, subId);
    row.data = std::optional<QString>(QStringLiteral("e30="));
    return row;
  }
  std::int64_t subscription(const char* mode) {
    auto row =
        SubscriptionCompanion::insert(QStringLiteral("sub"), QString::fromLatin1(mode), QDateTime::currentDateTime());
    row.mode = QString::fromLatin1(mode);
    return run(SubscriptionDao(db()).insertRow(row));
  }
  std::int64_t rawCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM core_config WHERE type = 'raw'")); }
  // The rows the server row log's triggers wrote, by the log's id counter: the log itself is
  // pruned as it is written.
  static std::int64_t rowsLogged(AppDatabase& database) {
    const SqlResult counter = run(database.select(
        QStringLiteral("SELECT seq FROM temp.sqlite_sequence WHERE name = 'server_row_log'")));
    return SqlCodec<std::int64_t>::read(counter.rows().at(0).at(0));
  }
  static std::vector<std::int64_t> ids(const std::vector<CoreConfigData>& rows) {
    std::vector<std::int64_t> result;
    for (const auto& row : rows) result.push_back(row.id);
    return result;
  }
};

TEST_F(CoreConfigDaoTest, ActiveServersFollowTypeOwnerAndTheOwnersMode) {
  const auto app = subscription("appManaged");
  const auto provider = subscription("providerManaged");
  struct Case {
    const char* type;
    std::int64_t subId;
    bool activeOutbound;
    bool activeServer;
  };
  const std::vector<Case> cases{
      {"outbound", 0, true, true},           // manual
      {"outbound", app, true, true},         // app-managed subscription
      {"outbound", provider, false, false},  // hidden while the provider manages it
      {"outbound", 999, true, true},         // orphaned
      {"Remnawave", provider, false, true},
      {"Remnawave", app, false, false},
      {"Remnawave", 999, false, false},  // orphaned provider rows are never active
      {"raw", 0, false, false},
  };
  std::vector<std::int64_t> expectedServers;
  for (const Case& c : cases) {
    const auto id = run(dao().insertRow(server(c.type, c.subId)));
    if (c.activeServer) expectedServers.push_back(id);
    EXPECT_EQ(run(dao().searchActiveOutboundRow(id)).has_value(), c.activeOutbound) << c.type << " " << c.subId;
    EXPECT_EQ(run(dao().searchActiveServerRow(id)).has_value(), c.activeServer) << c.type << " " << c.subId;
  }
  EXPECT_EQ(ids(run(dao().allActiveServerRows())), expectedServers);
  // Read in one query: the active ones among all ids, in the order asked, each once; an unknown
  // id and an empty list give nothing.
  const std::vector<std::int64_t> asked(expectedServers.rbegin(), expectedServers.rend());
  std::vector<std::int64_t> query = {999999};
  query.insert(query.end(), asked.begin(), asked.end());
  for (std::int64_t id = 1; id <= expectedServers.back() + 3; ++id) query.push_back(id);
  EXPECT_EQ(ids(run(dao().activeServerRowsByIds(query))), asked);
  EXPECT_TRUE(run(dao().activeServerRowsByIds({})).empty());
  auto activeIds = run(dao().activeServerIds());
  std::sort(activeIds.begin(), activeIds.end());
  EXPECT_EQ(activeIds, expectedServers);

  // activeServerIds alone leaves out rows without data.
  auto bare = CoreConfigCompanion::insert(QStringLiteral("bare"), QStringLiteral("outbound"), QString(), 1, 0);
  const auto bareId = run(dao().insertRow(bare));
  const auto withoutData = run(dao().activeServerIds());
  EXPECT_EQ(std::count(withoutData.begin(), withoutData.end(), bareId), 0);
  EXPECT_EQ(ids(run(dao().allActiveServerRows())).back(), bareId);
}

TEST_F(CoreConfigDaoTest, ListsBySubscriptionAreOrderedByDelay) {
  const auto app = subscription("appManaged");
  for (const std::int64_t delay : {300, 100, 200}) {
    auto row = server("outbound", app);
    row.delay = delay;
    run(dao().insertRow(row));
    row.subId = std::int64_t{0};
    run(dao().insertRow(row));
  }
  run(dao().insertRow(server("raw", app)));
  auto delays = [](const std::vector<CoreConfigData>& rows) {
    std::vector<std::int64_t> result;
    for (const auto& row : rows) result.push_back(row.delay);
    return result;
  };
  EXPECT_THAT(delays(run(dao().allServerRowsWithDataBySubId(app))), ElementsAre(100, 200, 300));
  EXPECT_THAT(delays(run(dao().allOutboundRowsWithDataBySubId())), ElementsAre(100, 200, 300));
  EXPECT_EQ(run(dao().allRowsBySubId(app)).size(), 4u);  // every type, the raw row included
}

TEST_F(CoreConfigDaoTest, AtMostThreeRawConfigurationsInAll) {
  run(dao().insertAssetRows({server("raw", 0), server("raw", 0)}));
  // Two stored: a batch of two fails as a whole.
  EXPECT_THROW(
      {
        try {
          run(dao().insertAssetRows({server("outbound", 0), server("raw", 0), server("raw", 0)}));
        } catch (const StateError& error) {
          EXPECT_EQ(error.message(), "At most three new Raw configurations are allowed");
          throw;
        }
      },
      StateError);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")), 2);
  run(dao().insertAssetRow(server("raw", 0)));
  EXPECT_THROW(run(dao().insertAssetRow(server("raw", 0))), StateError);
  EXPECT_EQ(rawCount(), 3);
  // Rows that are not raw are never held back by the limit.
  run(dao().insertAssetRow(server("outbound", 0)));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")), 4);
}

TEST_F(CoreConfigDaoTest, NewRowChecksRefuseWithTheirOwnErrors) {
  struct Case {
    CoreConfigCompanion row;
    const char* message;
  };
  CoreConfigCompanion noType = server("outbound", 0);
  noType.type = Value<QString>();
  const std::vector<Case> cases{
      {server("Outbound", 0), "Unsupported asset type"},
      {noType, "Unsupported asset type"},
      {server("Remnawave", 0), "Provider configurations require a subscription"},
      {server("Remnawave", -4), "Provider configurations require a subscription"},
  };
  for (const Case& c : cases) {
    try {
      run(dao().insertAssetRow(c.row));
      ADD_FAILURE() << c.message;
    } catch (const ArgumentError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")), 0);
  // A provider row of a subscription that does not exist is stored, but never active.
  const auto id = run(dao().insertAssetRow(server("Remnawave", 42)));
  EXPECT_TRUE(run(dao().searchRow(id)));
  EXPECT_FALSE(run(dao().searchActiveServerRow(id)));
}

TEST_F(CoreConfigDaoTest, NewManualServersAreAppendedBehindTheUngroupedOnes) {
  const auto first = run(dao().insertAssetRow(server("outbound", 0)));
  EXPECT_EQ(run(dao().searchRow(first))->manualSortOrder, 0);

  exec(QStringLiteral("UPDATE core_config SET manual_sort_order = 7"));
  auto grouped = server("outbound", 0);
  grouped.manualGroupId = std::optional<std::int64_t>(3);
  grouped.manualSortOrder = std::int64_t{50};
  run(dao().insertRow(grouped));  // a grouped server does not count for the maximum
  auto fromSubscription = server("outbound", 8);
  fromSubscription.manualSortOrder = std::int64_t{90};
  auto callerPlaced = server("outbound", 0, "c");
  callerPlaced.manualGroupId = std::optional<std::int64_t>(3);
  callerPlaced.manualSortOrder = std::int64_t{99};

  run(dao().insertAssetRows({server("outbound", 0, "a"), fromSubscription, server("outbound", 0, "b"), callerPlaced}));
  const SqlResult placed = run(db().select(QStringLiteral(
      "SELECT name, manual_sort_order, manual_group_id FROM core_config WHERE name IN ('a', 'b', 'c') ORDER BY name")));
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed.rows()[0][1], SqlValue(std::int64_t{8}));
  EXPECT_EQ(placed.rows()[1][1], SqlValue(std::int64_t{9}));
  EXPECT_EQ(placed.rows()[2][1], SqlValue(std::int64_t{10}));
  EXPECT_TRUE(isSqlNull(placed.rows()[2][2]));  // the caller's group is replaced
  EXPECT_EQ(scalar(QStringLiteral("SELECT manual_sort_order FROM core_config WHERE sub_id = 8")), 90);
}

TEST_F(CoreConfigDaoTest, UpdateKeepsTheKindOfARow) {
  const auto id = run(dao().insertRow(server("outbound", 0)));
  auto row = *run(dao().searchRow(id));
  row.name = QStringLiteral("renamed");
  row.data = std::nullopt;
  EXPECT_TRUE(run(dao().updateRow(row)));
  EXPECT_EQ(*run(dao().searchRow(id)), row);

  row.type = QStringLiteral("raw");
  EXPECT_FALSE(run(dao().updateRow(row)));
  EXPECT_EQ(run(dao().searchRow(id))->type, QStringLiteral("outbound"));
  row.type = QStringLiteral("vmess");
  EXPECT_THROW(run(dao().updateRow(row)), StateError);
}

TEST_F(CoreConfigDaoTest, EmptyDeletesAndBatchesIssueNoStatement) {
  const auto id = run(dao().insertRow(server("outbound", 0)));
  const auto other = run(dao().insertRow(server("outbound", 0)));
  EXPECT_EQ(run(dao().deleteRowsByIds({id, 12345})), 1);
  EXPECT_TRUE(run(dao().searchRow(other)));
  run(db().close());
  // On a closed database any statement would fail; these return at once.
  EXPECT_EQ(run(dao().deleteRowsByIds({})), 0);
  EXPECT_EQ(run(dao().insertRows({})), 0);
  EXPECT_THROW(run(dao().clear()), StateError);
}

TEST_F(CoreConfigDaoTest, WriteRowsInTransactionIsAllOrNothingAndOverridesTheOwner) {
  const auto sub = subscription("appManaged");
  const ConfigWriteResult written =
      run(ConfigWriter::writeRowsInTransaction(db(), {server("outbound", 0), server("outbound", 77)}, sub));
  EXPECT_EQ(written.count, 2);
  ASSERT_EQ(written.ids.size(), 2u);
  for (const auto id : written.ids) EXPECT_EQ(run(dao().searchRow(id))->subId, sub);

  const auto before = scalar(QStringLiteral("SELECT COUNT(*) FROM core_config"));
  std::vector<CoreConfigCompanion> five{server("outbound", 0), server("raw", 0), server("vless", 0),
                                        server("outbound", 0), server("outbound", 0)};
  EXPECT_THROW(run(ConfigWriter::writeRowsInTransaction(db(), five)), ArgumentError);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")), before);

  EXPECT_EQ(run(ConfigWriter::writeRowsBatchInTransaction(db(), {server("Remnawave", 0), server("outbound", 0)}, sub)),
            2);
  EXPECT_EQ(run(dao().allRowsBySubId(sub)).size(), 4u);
}

// An owner's rows read in one pass are the rows as stored, each on its own: a type or tags
// repeated from the row before, changed, or repeated after a change; rows not wanted as records
// come as marks (id, favourite, whether a subscription's server type) in their place.
TEST_F(CoreConfigDaoTest, AllRowsOfAnOwnerAreReadEachAsStored) {
  const auto sub = subscription("providerManaged");
  struct Case {
    const char* type;
    const char* tags;
    const char* name;
    bool favorite = false;
  };
  const std::vector<Case> cases{
      {"outbound", "vless,ws,tls", "a"},
      {"outbound", "vless,ws,tls", "b"},
      {"Remnawave", "vless,ws,tls", "c"},
      {"Remnawave", "", "d", true},
      {"outbound", "", "e"},
      {"outbound", "trojan,tcp,", "f"},
      {"raw", "", "x"},
      {"outbound", "vless,ws,tls", "g"},
      {"Remnawave", "", "سرور 🚀"},
  };
  for (const Case& c : cases) {
    CoreConfigCompanion row = server(c.type, sub, c.name);
    row.tags = QString::fromUtf8(c.tags);
    row.favorite = c.favorite;
    run(dao().insertRow(row));
  }
  CoreConfigDao::WantsRecord onlyOutbounds = [](std::string_view type, std::string_view) { return type == "outbound"; };
  const CoreConfigDao::OwnerRows read = run(dao().rowsBySubId(sub, onlyOutbounds, cases.size()));
  ASSERT_EQ(read.records.size() + read.marks.size(), cases.size());
  ASSERT_EQ(read.records.size(), 5u);
  for (const CoreConfigData& row : read.records) {
    EXPECT_EQ(row, *run(dao().searchRow(row.id))) << row.toString().toStdString();
  }
  std::vector<std::int64_t> ids;
  for (const CoreConfigData& row : read.records) ids.push_back(row.id);
  for (const CoreConfigMark& mark : read.marks) {
    const CoreConfigData stored = *run(dao().searchRow(mark.id));
    EXPECT_NE(stored.type, QStringLiteral("outbound"));
    EXPECT_EQ(mark.favorite, stored.favorite) << stored.name.toStdString();
    EXPECT_EQ(mark.server, stored.type != QStringLiteral("raw")) << stored.name.toStdString();
    ids.push_back(mark.id);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every row once";
}

// A long list goes through one statement per run of rows with the same columns: rows whose
// columns differ from their neighbours' keep exactly their own values, ids come in input order,
// manual rows take consecutive places behind the stored ones, and the raw limit counts the whole
// list (a fourth raw row fails it before anything is written).
TEST_F(CoreConfigDaoTest, WriteRowsInTransactionKeepsEachRowsOwnColumnsAndOrder) {
  const auto storedId = run(dao().insertRow(server("outbound", 0, "stored")));
  std::vector<CoreConfigCompanion> rows;
  for (int i = 0; i < 7; ++i) {
    CoreConfigCompanion row = server("outbound", 0, ("n" + std::to_string(i)).c_str());
    if (i % 3 == 1) row.data = std::optional<QString>();  // present and NULL
    if (i % 3 == 2) row.data = Value<std::optional<QString>>::absent();
    if (i == 4) row.delay = 120;
    rows.push_back(row);
  }
  const ConfigWriteResult written = run(ConfigWriter::writeRowsInTransaction(db(), rows));
  ASSERT_EQ(written.ids.size(), rows.size());
  std::int64_t lastOrder = run(dao().searchRow(storedId))->manualSortOrder;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CoreConfigData stored = *run(dao().searchRow(written.ids[i]));
    if (i > 0) EXPECT_GT(written.ids[i], written.ids[i - 1]);
    EXPECT_EQ(stored.name, QStringLiteral("n%1").arg(i));
    EXPECT_EQ(stored.data, i % 3 == 0 ? std::optional<QString>(QStringLiteral("e30=")) : std::nullopt) << i;
    EXPECT_EQ(stored.delay, i == 4 ? 120 : 9000);
    EXPECT_EQ(stored.manualSortOrder, lastOrder + 1) << "after the stored manual row, in input order";
    lastOrder = stored.manualSortOrder;
  }

  const auto before = scalar(QStringLiteral("SELECT COUNT(*) FROM core_config"));
  std::vector<CoreConfigCompanion> raws{server("raw", 0, "a"), server("outbound", 0), server("raw", 0, "b"),
                                        server("raw", 0, "c"), server("raw", 0, "d")};
  EXPECT_THROW(run(ConfigWriter::writeRowsInTransaction(db(), raws)), StateError);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")), before);
  raws.pop_back();
  EXPECT_EQ(run(ConfigWriter::writeRowsInTransaction(db(), raws)).ids.size(), 4u);
  EXPECT_EQ(rawCount(), 3);
}

// A batch inserts several rows per statement: its ids, in input order, and the file it leaves
// are those of inserting each row on its own, for runs of rows with the same columns shorter
// and longer than a statement's rows and of every length around it, with the server row log's
// triggers inserting rows of their own as each row goes in.
TEST_F(CoreConfigDaoTest, ABatchStoresWhatInsertingEachRowAloneStores) {
  std::vector<CoreConfigCompanion> rows;
  int runIndex = 0;
  for (const int length : {1, 15, 16, 17, 2, 31, 32, 33, 48, 5}) {
    for (int i = 0; i < length; ++i) {
      const int at = static_cast<int>(rows.size());
      CoreConfigCompanion row = server("outbound", 7, ("row " + std::to_string(at)).c_str());
      row.data = std::optional<QString>(QString(10 + (at * 13) % 90, QChar(u'A' + at % 26)));
      row.tags = QStringLiteral("vless,ws,tls #%1").arg(at);
      row.delay = at;
      // Every other run holds one column more: a statement text of its own.
      if (runIndex % 2 == 1) row.favorite = at % 3 == 0;
      rows.push_back(row);
    }
    ++runIndex;
  }
  TempDir dir;
  const auto stored = [&](bool alone) {
    const QString path = dir.file(alone ? QStringLiteral("alone.sqlite") : QStringLiteral("batch.sqlite"));
    auto database = AppDatabase::createForFile(path);
    run(ServerRowLog::of(*database).install());
    run(CoreConfigDao(*database).insertAssetRow(server("outbound", 0, "before")));
    std::vector<std::int64_t> ids;
    if (alone) {
      for (const CoreConfigCompanion& row : rows) ids.push_back(run(CoreConfigDao(*database).insertAssetRow(row)));
    } else {
      ids = run(ConfigWriter::writeRowsInTransaction(*database, rows)).ids;
    }
    const std::int64_t logged = rowsLogged(*database);
    run(database->close());
    return std::make_tuple(ids, dumpOf(path), logged);
  };
  const auto alone = stored(true);
  const auto batch = stored(false);
  EXPECT_EQ(std::get<0>(batch), std::get<0>(alone)) << "the new ids, in input order";
  EXPECT_TRUE(std::get<1>(batch) == std::get<1>(alone)) << "the stored file";
  EXPECT_EQ(std::get<2>(batch), std::get<2>(alone)) << "rows the log's trigger wrote";
  EXPECT_EQ(std::get<0>(batch).size(), rows.size());
  EXPECT_EQ(std::get<2>(batch), static_cast<std::int64_t>(rows.size()) + 1);
}

// A delete of many ids removes exactly those rows, in the order of their ids, as deleting each
// one alone does: one stretch of consecutive ids, a few stretches between rows that stay, ids
// scattered among rows that stay, and ids of no row, each with the server row log's triggers
// logging every row as it goes.
TEST_F(CoreConfigDaoTest, DeletingManyIdsDeletesWhatDeletingEachAloneDeletes) {
  struct Case {
    const char* what;
    std::function<bool(int)> deletes;  // by position of the 300 rows stored
    std::vector<std::int64_t> missing;   // ids of no row, deleted as well
  };
  const std::vector<Case> cases{
      {"one stretch", [](int at) { return at >= 50 && at < 250; }, {}},
      {"stretches between rows that stay", [](int at) { return at % 150 < 140; }, {}},
      {"scattered ids", [](int at) { return at % 3 == 1; }, {}},
      {"a stretch and ids of no row", [](int at) { return at < 200; }, {5000, 5001, 7000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto deleted = [&](bool alone) {
      const QString path = dir.file(alone ? QStringLiteral("alone.sqlite") : QStringLiteral("together.sqlite"));
      auto database = AppDatabase::createForFile(path);
      run(ServerRowLog::of(*database).install());
      std::vector<CoreConfigCompanion> rows;
      for (int i = 0; i < 300; ++i) rows.push_back(server("outbound", 7, ("row " + std::to_string(i)).c_str()));
      const std::vector<std::int64_t> ids = run(ConfigWriter::writeRowsInTransaction(*database, rows)).ids;
      QSet<std::int64_t> deleting(c.missing.begin(), c.missing.end());
      for (int i = 0; i < 300; ++i) {
        if (c.deletes(i)) deleting.insert(ids[static_cast<std::size_t>(i)]);
      }
      std::int64_t count = 0;
      if (alone) {
        std::vector<std::int64_t> ordered(deleting.begin(), deleting.end());
        std::sort(ordered.begin(), ordered.end());
        // In one transaction, as the refresh's deletes run.
        auto each = [ordered](Transaction& tx) -> QCoro::Task<std::int64_t> {
          std::int64_t rows = 0;
          for (const std::int64_t id : ordered) rows += co_await CoreConfigDao(tx).deleteRowsByIds({id});
          co_return rows;
        };
        count = run(database->transaction(std::move(each)));
      } else {
        count = run(CoreConfigDao(*database).deleteRowsByIds(deleting));
      }
      const std::int64_t logged = rowsLogged(*database);
      run(database->close());
      return std::make_tuple(count, dumpOf(path), logged);
    };
    const auto alone = deleted(true);
    const auto together = deleted(false);
    EXPECT_EQ(std::get<0>(together), std::get<0>(alone)) << "rows deleted";
    EXPECT_TRUE(std::get<1>(together) == std::get<1>(alone)) << "the stored file";
    EXPECT_EQ(std::get<2>(together), std::get<2>(alone)) << "rows the log's triggers wrote";
  }
}

// The rows of one batch share each column's bound buffer: every row stores exactly its own
// texts, as UTF-8 of type TEXT, whether its text is longer or shorter than the row's before,
// ASCII after a text that is not, empty, or absent; the record reader and the owner's reader
// read back each row as given.
TEST_F(CoreConfigDaoTest, EachRowOfABatchStoresExactlyItsOwnTexts) {
  const auto sub = subscription("appManaged");
  struct Case {
    QString name;
    QString tags;
    std::optional<QString> data;
    bool favorite;
  };
  const QString longData = QString(3000, u'A') + QStringLiteral("==");
  const std::vector<Case> cases{
      {QStringLiteral("a long one"), QStringLiteral("vless,ws,tls"), longData, false},
      {QStringLiteral("b"), QStringLiteral("ss,,"), QStringLiteral("e30="), true},
      {QStringLiteral("سرور 🚀 Frankfurt"), QStringLiteral("vmess,grpc,tls"), QStringLiteral("eyJ9"), false},
      {QStringLiteral("c"), QString(), QStringLiteral("ünïcode"), false},
      {QString(), QStringLiteral("trojan,tcp,"), std::nullopt, false},
      {QStringLiteral("Москва 7"), QStringLiteral("x"), QString(), true},
      {QStringLiteral("d"), QStringLiteral("vless,ws,tls"), longData.left(10), false},
  };
  std::vector<CoreConfigCompanion> rows;
  for (const Case& c : cases) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(c.name, QStringLiteral("outbound"), c.tags, 9000, sub);
    row.data = c.data;
    row.favorite = c.favorite;
    rows.push_back(row);
  }
  const ConfigWriteResult written = run(ConfigWriter::writeRowsInTransaction(db(), rows, sub));
  ASSERT_EQ(written.ids.size(), cases.size());
  const CoreConfigDao::OwnerRows owned = run(dao().rowsBySubId(sub, {}, cases.size()));
  ASSERT_EQ(owned.records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::int64_t id = written.ids[i];
    const CoreConfigData stored = *run(dao().searchRow(id));
    EXPECT_EQ(stored.name, c.name) << i;
    EXPECT_EQ(stored.tags, c.tags) << i;
    EXPECT_EQ(stored.data, c.data) << i;
    EXPECT_EQ(stored.favorite, c.favorite) << i;
    const auto read = std::find_if(owned.records.begin(), owned.records.end(),
                                   [id](const CoreConfigData& row) { return row.id == id; });
    ASSERT_NE(read, owned.records.end()) << i;
    EXPECT_EQ(*read, stored) << i;
    const SqlResult raw = run(db().select(
        QStringLiteral("SELECT typeof(name), hex(name), typeof(data), hex(data) FROM core_config WHERE id = ?"),
        sqlParams(id)));
    const auto& values = raw.rows().front();
    EXPECT_EQ(SqlCodec<QString>::read(values[0]), QStringLiteral("text")) << i;
    EXPECT_EQ(SqlCodec<QString>::read(values[1]), QString::fromLatin1(c.name.toUtf8().toHex().toUpper())) << i;
    EXPECT_EQ(SqlCodec<QString>::read(values[2]), c.data ? QStringLiteral("text") : QStringLiteral("null")) << i;
    EXPECT_EQ(SqlCodec<QString>::read(values[3]),
              QString::fromLatin1(c.data.value_or(QString()).toUtf8().toHex().toUpper()))
        << i;
  }
}

// Replacing a subscription's rows deletes and writes in turns: the file ends exactly as deleting
// the rows and then writing the new ones leaves it (rows, ids, order, the id counter), with rows
// of other owners, favourites and raw rows between the deleted ones, fewer or more new rows than
// deleted ones, several steps, runs of rows with other columns across a step's edge, and a new
// raw row (whose check counts the stored ones, so everything is deleted first).
TEST_F(CoreConfigDaoTest, ReplacingRowsStoresWhatDeletingThenWritingStores) {
  struct Case {
    const char* what;
    int stored;    // the subscription's rows before, between rows of other owners
    int deleted;   // how many of them go (every other one of the first 2 * deleted, then the rest)
    int written;   // new rows
    bool withRaw;  // one new row is raw
  };
  const std::vector<Case> cases{
      {"every row, several steps", 2500, 2500, 2500, false},
      {"more deleted than written", 3000, 3000, 700, false},
      {"more written than deleted", 300, 300, 2600, false},
      {"some of them deleted", 1800, 600, 1500, false},
      {"nothing deleted", 40, 0, 1500, false},
      {"nothing written", 1200, 1200, 0, false},
      {"a raw row among the new", 1500, 1500, 1500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto replaced = [&](bool inTurns) {
      const QString path = dir.file(inTurns ? QStringLiteral("turns.sqlite") : QStringLiteral("reference.sqlite"));
      auto database = AppDatabase::createForFile(path);
      CoreConfigDao rows(*database);
      auto owner = SubscriptionCompanion::insert(QStringLiteral("sub"), QStringLiteral("u"), QDateTime());
      const std::int64_t sub = run(SubscriptionDao(*database).insertRow(owner));
      std::vector<CoreConfigCompanion> before;
      for (int i = 0; i < c.stored; ++i) {
        CoreConfigCompanion row =
            server(i % 2 == 0 ? "outbound" : "Remnawave", sub, ("old" + std::to_string(i)).c_str());
        row.data = std::optional<QString>(QString(40 + i % 300, u'A'));
        before.push_back(row);
        if (i % 7 == 3) before.push_back(server(i == 3 ? "raw" : "outbound", 0, "between"));
      }
      run(rows.insertRows(before));
      const SqlResult owned =
          run(database->select(QStringLiteral("SELECT id FROM core_config WHERE sub_id = ? ORDER BY id"), {sub}));
      QSet<std::int64_t> deleting;
      for (int i = 0; i < c.stored; ++i) {
        if (c.deleted == c.stored || (i < 2 * c.deleted && i % 2 == 0)) {
          deleting.insert(SqlCodec<std::int64_t>::read(owned.rows().at(static_cast<std::size_t>(i)).at(0)));
        }
      }
      std::vector<CoreConfigCompanion> fresh;
      for (int i = 0; i < c.written; ++i) {
        CoreConfigCompanion row = server("outbound", 0, ("new" + std::to_string(i)).c_str());
        row.data = std::optional<QString>(QString(20 + (i * 37) % 500, u'B'));
        // Runs of rows holding other columns, across the edges of the steps.
        if ((i / 50) % 2 == 1) row.favorite = i % 3 == 0;
        if (i % 130 < 3) row.manualSortOrder = i;
        if (c.withRaw && i == 1100) row.type = QStringLiteral("raw");
        fresh.push_back(row);
      }
      std::vector<std::int64_t> ids;
      if (inTurns) {
        ids = run(ConfigWriter::replaceRowsInTransaction(*database, deleting, fresh, sub)).ids;
      } else {
        run(rows.deleteRowsByIds(deleting));
        ids = run(ConfigWriter::writeRowsInTransaction(*database, fresh, sub)).ids;
      }
      EXPECT_EQ(ids.size(), fresh.size());
      run(database->close());
      return std::make_pair(ids, dumpOf(path));
    };
    const auto reference = replaced(false);
    const auto inTurns = replaced(true);
    EXPECT_EQ(inTurns.first, reference.first) << "the new ids, in input order";
    EXPECT_TRUE(inTurns.second == reference.second) << "the stored file";
  }
}

// The replacement is one step of the transaction: a new row its checks refuse, or a statement
// that fails after some rows were deleted and written, leaves every row as it was.
TEST_F(CoreConfigDaoTest, ReplacingRowsChangesNothingWhenAnyPartFails) {
  const auto sub = subscription("appManaged");
  run(dao().insertRows(std::vector<CoreConfigCompanion>(2200, server("outbound", sub))));
  QSet<std::int64_t> deleting;
  const SqlResult stored = run(db().select(QStringLiteral("SELECT id FROM core_config")));
  for (const auto& row : stored.rows()) deleting.insert(SqlCodec<std::int64_t>::read(row.at(0)));
  const QString before = dumpOf(file());
  std::vector<CoreConfigCompanion> fresh(2200, server("outbound", 0, "new"));

  std::vector<CoreConfigCompanion> refused = fresh;
  refused[1500].type = QStringLiteral("vless");
  EXPECT_THROW(run(ConfigWriter::replaceRowsInTransaction(db(), deleting, refused, sub)), ArgumentError);
  EXPECT_TRUE(dumpOf(file()) == before);

  // The third delete comes after two steps of deletes and inserts.
  auto deletes = std::make_shared<std::atomic<int>>(0);
  SqliteConnection::setStatementHookForTesting([deletes](const QString& sql) {
    if (sql.startsWith(QStringLiteral("DELETE")) && ++*deletes == 3) throw SqliteError(SQLITE_IOERR, "disk I/O error");
  });
  EXPECT_THROW(run(ConfigWriter::replaceRowsInTransaction(db(), deleting, fresh, sub)), SqliteError);
  SqliteConnection::setStatementHookForTesting({});
  EXPECT_EQ(deletes->load(), 3);
  EXPECT_TRUE(dumpOf(file()) == before);

  // And it goes through once nothing fails.
  EXPECT_EQ(run(ConfigWriter::replaceRowsInTransaction(db(), deleting, fresh, sub)).ids.size(), fresh.size());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config WHERE name = 'new'")), 2200);
}

}  // namespace
}  // namespace tovik::test
