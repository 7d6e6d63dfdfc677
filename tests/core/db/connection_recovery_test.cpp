// The connection under stress: batches with nothing to write, another program holding the
// file's lock, a rollback that fails, and watches across a reset of the process-wide instance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <functional>

#include "db_test_support.h"

namespace tovik::test {
namespace {

// Subscription id 0 makes this a manual server, and the default type lets the watch test below
// find it among the servers.
CoreConfigCompanion server(const char* name, const char* type = "outbound") {
  return CoreConfigCompanion::insert(QString::fromLatin1(name), QString::fromLatin1(type), QString(), 9000, 0);
}

// Holds a call that starts only when a test's loop invokes it, so a failure can be armed first.
// The function object must stay alive until its task is done, because a coroutine lambda keeps its
// captures in the closure, not in the coroutine's frame.
template <typename T>
struct NamedCall {
  const char* name;
  std::function<QCoro::Task<T>()> call;
};

class ConnectionRecoveryTest : public DbTest {
 protected:
  void TearDown() override {
    // The hook belongs to the class, not to one connection, so it goes first: otherwise it would
    // also meet statements run by the base teardown or by later tests.
    SqliteConnection::setStatementHookForTesting({});
    DbTest::TearDown();
  }
  std::int64_t count() { return scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")); }

  // Makes the next statement with exactly this text fail once, as a broken disk would.
  void failOnce(const QString& sql) {
    // The flag is shared because the hook outlives this function and may be copied; the atomic
    // exchange lets one matching statement alone see true.
    auto armed = std::make_shared<std::atomic<bool>>(true);
    SqliteConnection::setStatementHookForTesting([sql, armed](const QString& statement) {
      // The text is compared first, so other statements pass without using up the single failure.
      if (statement == sql && armed->exchange(false)) throw SqliteError(SQLITE_IOERR, "disk I/O error");
    });
  }
};

TEST_F(ConnectionRecoveryTest, EmptyBatchesIssueNoStatement) {
  run(db().close());  // any statement would now fail with "The database is closed"
  const NamedCall<std::int64_t> empties[] = {
      {"writeBatch", [&] { return db().writeBatch({}); }},
      {"insertAssetRows", [&] { return CoreConfigDao(db()).insertAssetRows({}); }},
      {"insertRows", [&] { return CoreConfigDao(db()).insertRows({}); }},
      {"deleteRowsByIds", [&] { return CoreConfigDao(db()).deleteRowsByIds({}); }},
      {"writeRowsBatchInTransaction", [&] { return ConfigWriter::writeRowsBatchInTransaction(db(), {}, 1); }},
  };
  for (const auto& [name, call] : empties) EXPECT_EQ(run(call()), 0) << name;
  EXPECT_EQ(run(ConfigWriter::writeRowsInTransaction(db(), {})), ConfigWriteResult{});
  // The control: one row is enough to reach the closed database and throw, so the zeros above do
  // mean that no statement was sent.
  EXPECT_THROW(run(CoreConfigDao(db()).insertAssetRows({server("one")})), StateError);
}

TEST_F(ConnectionRecoveryTest, WritesWaitForAnotherProgramHoldingTheFileBriefly) {
  run(db().select(QStringLiteral("SELECT 1")));  // creates the file
  const std::pair<const char*, const char*> holders[] = {
      // Another writer: our BEGIN IMMEDIATE has to wait for its lock.
      {"writer", "BEGIN IMMEDIATE"},
      // Another reader inside a transaction: our commit has to wait until it is done.
      {"reader", "BEGIN; SELECT COUNT(*) FROM core_config"},
  };
  std::int64_t expected = 0;
  for (const auto& [name, lock] : holders) {
    SCOPED_TRACE(name);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, lock, nullptr, nullptr, nullptr), SQLITE_OK);
    // The timer fires on this thread, so the lock is released only if run() keeps the event loop
    // turning while the write waits.
    QTimer::singleShot(200, [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
    run(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
      CoreConfigDao dao(tx);
      co_await dao.insertRow(server("waited"));
    }));
    run(CoreConfigDao(db()).insertRow(server("waited too")));
    sqlite3_close(other);
    // Rows stay from one holder to the next: 2 after the writer, 4 after the reader.
    expected += 2;
    EXPECT_EQ(count(), expected);
  }
}

TEST_F(ConnectionRecoveryTest, AFailedRollbackClosesTheConnectionInsteadOfLeavingItInATransaction) {
  const NamedCall<void> failures[] = {
      {"transaction body",
       [&]() -> QCoro::Task<void> {
         co_await db().transaction([](Transaction& tx) -> QCoro::Task<void> {
           CoreConfigDao dao(tx);
           co_await dao.insertRow(server("undone"));
           throw StateError("body failed");
         });
       }},
      {"batch",
       [&]() -> QCoro::Task<void> {
         // The first statement succeeds and the second has to fail, so there is a row to undo when
         // the rollback is reached.
         std::vector<std::pair<QString, SqlParams>> statements;
         statements.emplace_back(QStringLiteral("INSERT INTO core_config (name, type, tags, delay, sub_id) "
                                                "VALUES ('undone', 'outbound', '', 9000, 0)"),
                                 SqlParams());
         statements.emplace_back(QStringLiteral("INSERT INTO connection_config (id) VALUES (2)"), SqlParams());
         co_await db().writeBatch(std::move(statements));
       }},
  };
  for (const auto& [name, failing] : failures) {
    SCOPED_TRACE(name);
    // The hook compares the whole text, so this must match the statement the connection sends;
    // with any other wording the rollback would simply succeed. It is armed again for each case,
    // as it fails only once.
    failOnce(QStringLiteral("ROLLBACK TRANSACTION"));
    EXPECT_ANY_THROW(run(failing()));
    // The connection was closed (rolling back) and opens again: nothing of the failed write is
    // there, and the next transaction starts normally.
    EXPECT_EQ(count(), 0);
    // SQLite refuses to begin a transaction inside an open one, so this would fail if the old one
    // had survived.
    run(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
      CoreConfigDao dao(tx);
      co_await dao.insertRow(server("next"));
    }));
    EXPECT_EQ(count(), 1);
    run(CoreConfigDao(db()).clear());
  }
}

// When the rollback to the savepoint fails, the row "half undone" is still part of the open
// transaction. The outer body swallows the nested error and ends normally, so a commit would store
// a row whose own body failed. The commit must be refused instead, which loses the row "outer" as
// well and leaves a count of 0.
TEST_F(ConnectionRecoveryTest, ANestedRollbackThatFailsKeepsTheOuterTransactionFromCommitting) {
  failOnce(QStringLiteral("ROLLBACK TO s2"));
  try {
    run(db().transaction([](Transaction& outer) -> QCoro::Task<void> {
      CoreConfigDao dao(outer);
      co_await dao.insertRow(server("outer"));
      try {
        co_await outer.transaction([](Transaction& nested) -> QCoro::Task<void> {
          CoreConfigDao nestedDao(nested);
          co_await nestedDao.insertRow(server("half undone"));
          throw StateError("nested failed");
        });
      } catch (const StateError&) {
        // Handled: the outer body goes on and would commit.
      }
    }));
    ADD_FAILURE() << "the outer transaction committed";
  } catch (const StateError& error) {
    // The nested error has the same type, so the text is what tells the refused commit from
    // "nested failed" getting through.
    EXPECT_THAT(error.what(), ::testing::HasSubstr("cannot commit"));
  }
  EXPECT_EQ(count(), 0);
}

class ProcessDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<FakeSecretProtector>());
    AppDatabase::setDirectoryOverride(dir_.path());
  }
  void TearDown() override {
    // The reset comes while the override still points to the temporary directory. The directory
    // itself, a member, is destroyed only after this method.
    run(AppDatabase::resetAfterOpenFailure());
    AppDatabase::setDirectoryOverride(std::nullopt);
  }
  TempDir dir_;
};

TEST_F(ProcessDatabaseTest, AWatchMadeBeforeAResetFollowsTheNextInstance) {
  const QString file = dir_.file(QStringLiteral("db.sqlite"));
  runSqlite(file, "CREATE TABLE x (a);");  // tables without a version: the opening fails
  auto watch = CoreConfigDao(AppDatabase::instance()).watchServers();
  QSignalSpy failures(watch.get(), &QueryWatchBase::failed);
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  ASSERT_TRUE(failures.wait(5000));

  // The obstacle has to go before the reset, or the next instance would fail to open in the same
  // way.
  runSqlite(file, "DROP TABLE x;");
  run(AppDatabase::resetAfterOpenFailure());
  ASSERT_TRUE(updates.wait(5000));
  EXPECT_TRUE(watch->current()->empty());
  EXPECT_EQ(&watch->database(), &AppDatabase::instance());

  // Written through the new instance, this row shows that the old watch keeps following its
  // changes and did not just read it once.
  run(CoreConfigDao(AppDatabase::instance()).insertRow(server("after the reset")));
  ASSERT_TRUE(updates.wait(5000));
  ASSERT_EQ(watch->current()->size(), 1u);
  EXPECT_EQ(watch->current()->front().name, QStringLiteral("after the reset"));
}

}  // namespace
}  // namespace tovik::test
