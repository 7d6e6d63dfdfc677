// Transactions and watches: nesting as savepoints, statements outside a transaction waiting for
// it, and watches that deliver at once and after each commit, never an uncommitted write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db_test_support.h"

namespace tovik::test {
namespace {

// A read started and left running; its parameters live in its own frame.
QCoro::Task<void> readServers(AppDatabase* db, std::vector<CoreConfigData>* rows, bool* done) {
  *rows = co_await CoreConfigDao(*db).allActiveServerRows();
  *done = true;
}

// Most expected results below are lists of row names, so a test that compares rows gives them
// distinct names.
class TransactionWatchTest : public DbTest {
 protected:
  // Takes the type before the name, the reverse of the companion's insert, so that the name can
  // have a default; two swapped strings would still compile.
  static CoreConfigCompanion server(const char* type, std::int64_t subId, const char* name = "s") {
    return CoreConfigCompanion::insert(QString::fromLatin1(name), QString::fromLatin1(type), QString(), 9000, subId);
  }
  std::int64_t count() { return scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")); }
  // Keeps the order of the rows, so an ElementsAre check on the result covers their order as well
  // as which rows are there.
  static QStringList names(const std::vector<CoreConfigData>& rows) {
    QStringList result;
    for (const auto& row : rows) result << row.name;
    return result;
  }
};

TEST_F(TransactionWatchTest, ANestedFailureUndoesOnlyItsOwnStatements) {
  run(db().transaction([&](Transaction& outer) -> QCoro::Task<void> {
    co_await CoreConfigDao(outer).insertRow(server("outbound", 0, "outer"));
    // Set only if the nested failure reaches the outer body. It is caught there, so the outer
    // transaction goes on; the next co_await stands after the handler because C++ allows none
    // inside a catch block.
    std::exception_ptr inner;
    try {
      co_await outer.transaction([&](Transaction& nested) -> QCoro::Task<void> {
        // The outermost transaction counts as depth 1, so the first nesting is 2.
        EXPECT_EQ(nested.depth(), 2);
        co_await CoreConfigDao(nested).insertRow(server("outbound", 0, "inner"));
        // Thrown after the insert has finished, so there is a written row for the rollback to
        // savepoint to remove.
        throw StateError("inner failed");
      });
    } catch (...) {
      inner = std::current_exception();
    }
    EXPECT_TRUE(inner);
    // A second nested transaction after the failed one shows that the outer transaction can still
    // open and commit savepoints.
    co_await outer.transaction([&](Transaction& nested) -> QCoro::Task<void> {
      co_await CoreConfigDao(nested).insertRow(server("outbound", 0, "second"));
    });
  }));
  EXPECT_THAT(names(run(CoreConfigDao(db()).allActiveServerRows())), ::testing::ElementsAre("outer", "second"));

  // An outer failure takes the committed savepoints with it.
  EXPECT_THROW(run(db().transaction([&](Transaction& outer) -> QCoro::Task<void> {
                 // This nested body ends normally; only the throw after it makes its row
                 // disappear.
                 co_await outer.transaction([&](Transaction& nested) -> QCoro::Task<void> {
                   co_await CoreConfigDao(nested).insertRow(server("outbound", 0, "gone"));
                 });
                 throw StateError("outer failed");
               })),
               StateError);
  // The two rows are "outer" and "second" from the first transaction; "gone" would make three.
  EXPECT_EQ(count(), 2);
}

TEST_F(TransactionWatchTest, AWatchSeesAWriteOnlyWhenItsTransactionCommits) {
  auto watch = CoreConfigDao(db()).watchServers();
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  // The first delivery comes without any write and shows the empty table. It counts as update 1,
  // which is why the counts below are 1, 2 and 3.
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_TRUE(watch->current()->empty());

  // The outside read writes to these two through pointers, so they are declared before it starts
  // and must outlive it.
  bool outsideReadDone = false;
  std::vector<CoreConfigData> outsideRead;
  auto transaction = db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
    co_await CoreConfigDao(tx).insertRow(server("outbound", 0, "new"));
    // The five reads suspend the body again and again, giving the outside read and the watch a
    // chance to run too early; the two checks after the loop would then fail.
    for (int i = 0; i < 5; ++i) co_await tx.select(QStringLiteral("SELECT COUNT(*) FROM core_config"));
    EXPECT_FALSE(outsideReadDone);
    EXPECT_EQ(updates.count(), 1);
  });
  // A read issued on the database by other code while the transaction runs waits for its end.
  readServers(&db(), &outsideRead, &outsideReadDone);
  // The task began when it was created, so the outside read was issued while the transaction was
  // open; this call only drives it to its end.
  run(std::move(transaction));
  ASSERT_TRUE(updates.wait(5000));
  // Update 1 was the empty table and update 2 is the commit. The insert and the five reads inside
  // the transaction added none.
  EXPECT_EQ(updates.count(), 2);
  EXPECT_THAT(names(*watch->current()), ::testing::ElementsAre("new"));
  run(db().select(QStringLiteral("SELECT 1")));  // queued behind the outside read
  EXPECT_TRUE(outsideReadDone);
  EXPECT_THAT(names(outsideRead), ::testing::ElementsAre("new"));

  // A rolled-back transaction is never shown: the next delivery holds only the later write.
  EXPECT_THROW(run(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                 // The insert succeeds before the throw, so a watch that looked at uncommitted
                 // rows would have something wrong to show.
                 co_await CoreConfigDao(tx).insertRow(server("outbound", 0, "rolled back"));
                 throw StateError("no");
               })),
               StateError);
  run(CoreConfigDao(db()).insertRow(server("outbound", 0, "later")));
  ASSERT_TRUE(updates.wait(5000));
  // Three updates in all: empty, "new", then "new" with "later". A separate delivery for the
  // rollback would have ended the wait above early or raised the count.
  EXPECT_EQ(updates.count(), 3);
  EXPECT_THAT(names(*watch->current()), ::testing::ElementsAre("new", "later"));
}

TEST_F(TransactionWatchTest, TheServerListFollowsASubscriptionsMode) {
  // The subscription is stored without a mode being set, and under that default the list shows its
  // "outbound" row and hides the "Remnawave" one.
  const auto sub = run(SubscriptionDao(db()).insertRow(
      SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("u"), QDateTime::currentDateTime())));
  run(CoreConfigDao(db()).insertRow(server("outbound", sub, "outbound")));
  run(CoreConfigDao(db()).insertRow(server("Remnawave", sub, "profile")));
  auto watch = CoreConfigDao(db()).watchServers();
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_THAT(names(*watch->current()), ::testing::ElementsAre("outbound"));

  auto row = *run(SubscriptionDao(db()).searchRow(sub));
  row.mode = QStringLiteral("providerManaged");
  // Only the subscription row changes here, yet the server list must be delivered again, so the
  // watch has to follow that table as well as core_config.
  run(SubscriptionDao(db()).updateRow(row));
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_THAT(names(*watch->current()), ::testing::ElementsAre("profile"));
}

TEST_F(TransactionWatchTest, TheRawStreamSkipsAnEqualList) {
  auto watch = CoreConfigDao(db()).allRawRowsWithDataStream();
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  // Consumes the first delivery, an empty list, because an outbound row or no row at all gives the
  // same raw list.
  ASSERT_TRUE(updates.wait(5000));
  run(CoreConfigDao(db()).insertRow(server("outbound", 0)));  // re-runs the query, same raw list
  run(CoreConfigDao(db()).insertRow(server("raw", 0, "raw")));
  ASSERT_TRUE(updates.wait(5000));
  // Wait for every re-run to settle with a read queued after them.
  run(db().select(QStringLiteral("SELECT 1")));
  // Handles events still waiting in the loop, so that a surplus update is counted before the check
  // instead of arriving after it.
  QCoreApplication::processEvents();
  // One update for the empty list and one for "raw"; a third would mean that the outbound insert
  // delivered the empty list again.
  EXPECT_EQ(updates.count(), 2);
  EXPECT_THAT(names(*watch->current()), ::testing::ElementsAre("raw"));
}

TEST_F(TransactionWatchTest, TheConnectionWatchShowsTheDefaultRowWhileNothingIsStored) {
  auto watch = ConnectionConfigDao(db()).watch();
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_EQ(*watch->current(), ConnectionConfigDao::defaultRow());
  run(ConnectionConfigDao(db()).commit(QStringLiteral("{\"x\":1}")));
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_EQ(watch->current()->configurationJson, QStringLiteral("{\"x\":1}"));
  // After a reset the watch must deliver the same value as before the first commit, so its readers
  // need no separate case for a missing row.
  run(ConnectionConfigDao(db()).reset());
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_EQ(*watch->current(), ConnectionConfigDao::defaultRow());
}

TEST_F(TransactionWatchTest, APublishedRowWatchFollowsTheInstalledFlag) {
  auto row = GeoDataCompanion::insert(QStringLiteral("g"), QStringLiteral("ip"), QStringLiteral("u"),
                                      QDateTime::currentDateTime(), 1, 1);
  // Stored but not installed: the row exists under this id, and the watch must still treat it as
  // absent.
  row.installed = false;
  const auto id = run(GeoDataDao(db()).insertRow(row));
  auto watch = GeoDataDao(db()).watchPublishedRow(id);
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  ASSERT_TRUE(updates.wait(5000));
  // Two levels are in play: current() gives the delivered value, and that value is itself an
  // optional row. Here a delivery has arrived and it holds no row.
  EXPECT_FALSE(watch->current()->has_value());
  auto stored = *run(GeoDataDao(db()).searchRow(id));
  stored.installed = true;
  run(GeoDataDao(db()).updateRow(stored));
  ASSERT_TRUE(updates.wait(5000));
  // The first star reaches the delivered optional and the second the row inside it.
  EXPECT_EQ(**watch->current(), stored);
}

}  // namespace
}  // namespace tovik::test
