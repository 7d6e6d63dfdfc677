// How work joins a transaction: a body reaches the database only through the transaction it is
// given; a statement that would wait for its own transaction fails at once with an error that
// names both; statements waiting for their turn can be withdrawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include "core/async/cancellable.h"
#include "core/async/carry_tag.h"
#include "core/async/completion.h"
#include "core/async/delay.h"
#include "core/async/run_in_pool.h"
#include "db_test_support.h"
#include "support/non_sql_waits.h"

namespace tovik::test {
namespace {

CoreConfigCompanion outboundServer(const char* name) {
  return CoreConfigCompanion::insert(QString::fromLatin1(name), QStringLiteral("outbound"), QString(), 9000, 0);
}

class TransactionJoinTest : public DbTest {
 protected:
  std::int64_t count() { return scalar(QStringLiteral("SELECT COUNT(*) FROM core_config")); }
};

// Each way a body can reach past its transaction; the body writes a row first.
struct Reach {
  const char* name;
  std::function<QCoro::Task<void>(AppDatabase&, Transaction&)> body;
  const char* holder;
};

QCoro::Task<void> readThroughDatabase(AppDatabase& db, Transaction&) {
  CoreConfigDao dao(db);
  co_await dao.allActiveServerRows();
}

QCoro::Task<void> transactionOnDatabase(AppDatabase& db, Transaction&) {
  co_await db.transaction([](Transaction& tx) -> QCoro::Task<void> { co_await tx.select(QStringLiteral("SELECT 1")); });
}

QCoro::Task<void> outerFromNested(AppDatabase&, Transaction& outer) {
  co_await outer.transaction([&outer](Transaction&) -> QCoro::Task<void> {
    CoreConfigDao dao(outer);
    co_await dao.searchRow(1);
  });
}

TEST_F(TransactionJoinTest, ABodyReachingPastItsTransactionFailsAtOnceNamingBoth) {
  const Reach reaches[] = {
      {"a DAO built on the database", readThroughDatabase, "depth 1"},
      {"a transaction started on the database", transactionOnDatabase, "depth 1"},
      {"a nested body using the outer transaction", outerFromNested, "depth 2"},
  };
  for (const Reach& reach : reaches) {
    SCOPED_TRACE(reach.name);
    for (const bool afterAWait : {false, true}) {
      std::string message;
      EXPECT_THROW(run(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     CoreConfigDao dao(tx);
                     if (afterAWait) co_await dao.insertRow(outboundServer("written first"));
                     try {
                       co_await reach.body(db(), tx);
                     } catch (const StateError& error) {
                       message = error.what();
                       throw;
                     }
                   })),
                   StateError);
      // Refused on the spot, not after the test wait limit.
      EXPECT_THAT(message, ::testing::ContainsRegex(std::string("cannot wait for transaction #[0-9]+ \\(") +
                                                    reach.holder + "\\) on db.sqlite"));
      EXPECT_EQ(count(), 0);  // the transaction was rolled back
    }
  }
  // The database works on afterwards, inside and outside transactions.
  run(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
    CoreConfigDao dao(tx);
    co_await dao.insertRow(outboundServer("after"));
  }));
  EXPECT_EQ(count(), 1);
}

// Waits that are not statements; the body is still inside its transaction when each ends.
TEST_F(TransactionJoinTest, ABodyStaysInsideItsTransactionAcrossWaitsThatAreNotStatements) {
  for (const auto& [name, wait] : waits::everyNonSqlWait()) {
    SCOPED_TRACE(name);
    std::string message;
    EXPECT_THROW(run(db().transaction([&, wait = wait](Transaction& tx) -> QCoro::Task<void> {
                   CoreConfigDao dao(tx);
                   co_await dao.insertRow(outboundServer("written first"));
                   co_await wait();
                   try {
                     co_await db().select(QStringLiteral("SELECT 1"));
                   } catch (const StateError& error) {
                     message = error.what();
                     throw;
                   }
                 })),
                 StateError);
    // Refused on the spot (the wait limit's message says "waited more than").
    EXPECT_THAT(message, ::testing::HasSubstr("runs inside it"));
    EXPECT_EQ(count(), 0);
  }
  // Outside the transaction the same waits leave the database usable.
  run(waits::poolJob());
  run(waits::shortDelay());
  EXPECT_EQ(run(db().select(QStringLiteral("SELECT 1"))).size(), 1u);
}

TEST_F(TransactionJoinTest, StatementsStartedTogetherInOneBodyQueueOnTheirTransaction) {
  run(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
    CoreConfigDao dao(tx);
    auto first = dao.insertRow(outboundServer("one"));
    auto second = dao.insertRow(outboundServer("two"));
    auto nested = tx.transaction([](Transaction& inner) -> QCoro::Task<void> {
      CoreConfigDao innerDao(inner);
      co_await innerDao.insertRow(outboundServer("three"));
    });
    co_await std::move(first);
    co_await std::move(second);
    co_await std::move(nested);
  }));
  EXPECT_EQ(count(), 3);
}

// A write issued by other code that waits for a running transaction, withdrawn by its signal.
QCoro::Task<void> writeLater(AppDatabase* db, CancellationSignal cancel, QString* outcome) {
  try {
    co_await db->write(QStringLiteral("INSERT INTO core_config (name, type, tags, delay, sub_id) "
                                      "VALUES ('withdrawn', 'outbound', '', 9000, 0)"),
                       {}, cancel);
    *outcome = QStringLiteral("written");
  } catch (const CancelledError&) {
    *outcome = QStringLiteral("cancelled");
  }
}

TEST_F(TransactionJoinTest, AQueuedStatementIsWithdrawnByItsSignal) {
  auto proceed = Completion::create();
  auto transaction = db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
    CoreConfigDao dao(tx);
    co_await dao.insertRow(outboundServer("kept"));
    co_await proceed->wait();
  });
  CancellationSignal cancel;
  QString outcome;
  auto queued = writeLater(&db(), cancel, &outcome);
  cancel.cancel();
  run(std::move(queued));
  EXPECT_EQ(outcome, QStringLiteral("cancelled"));
  proceed->set();
  run(std::move(transaction));
  // The withdrawn write never ran; a statement given an already set signal does not run either.
  EXPECT_EQ(count(), 1);
  run(writeLater(&db(), cancel, &outcome));
  EXPECT_EQ(outcome, QStringLiteral("cancelled"));
  EXPECT_EQ(count(), 1);
}

}  // namespace
}  // namespace tovik::test
