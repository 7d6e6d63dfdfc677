// The raw-row watch on a real database: after a write it reads the whole table again only when
// the write went through a raw row (one now raw, or one it listed), delivers exactly as a watch
// that always reads, and after a failed read the next write of any row reads in full.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <limits>
#include <memory>

#include "core/db/core_config_change_filter.h"
#include "core/db/server_row_log.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

const QString kRawQuery = QStringLiteral("SELECT * FROM \"core_config\" WHERE \"type\" = ? ORDER BY \"id\" ASC");

class RawRowsWatchTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    auto reads = reads_;
    auto failing = failing_;
    SqliteConnection::setStatementHookForTesting([reads, failing](const QString& sql) {
      if (sql != kRawQuery) return;
      ++*reads;
      if (failing->load()) throw StateError("the raw rows cannot be read");
    });
  }
  void TearDown() override {
    SqliteConnection::setStatementHookForTesting({});
    DbTest::TearDown();
  }

  std::int64_t row(const char* name, const char* type) {
    return run(CoreConfigDao(db()).insertRow(
        CoreConfigCompanion::insert(QString::fromLatin1(name), QString::fromLatin1(type), QString(), 9000, 0)));
  }
  // A write announced to the watches, as the data-access objects' writes are.
  void write(const QString& sql, std::int64_t id) { run(db().write(sql, sqlParams(id))); }
  // Lets the checks and reads that writes started finish: each round queues a read behind them.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      run(db().select(QStringLiteral("SELECT 1")));
      QCoreApplication::processEvents();
    }
  }
  static QStringList names(const std::vector<CoreConfigData>& rows) {
    QStringList result;
    for (const auto& each : rows) result << each.name;
    return result;
  }

  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> failing_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(RawRowsWatchTest, OnlyWritesThroughARawRowReadTheTableAgain) {
  const auto first = row("o1", "outbound");
  const auto second = row("o2", "outbound");
  const auto raw = row("r1", "raw");
  auto watch = CoreConfigDao(db()).allRawRowsWithDataStream();
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  ASSERT_TRUE(updates.wait(5000));
  settle();
  ASSERT_EQ(reads_->load(), 1);

  std::int64_t added = 0;
  struct Step {
    const char* what;
    std::function<void()> write;
    bool reads;
    QStringList delivered;  // empty: nothing delivered
  };
  const std::vector<Step> steps = {
      {"a delay of a server",
       [&] { write(QStringLiteral("UPDATE core_config SET delay = 120 WHERE id = ?"), first); },
       false,
       {}},
      {"a new server", [&] { row("o3", "outbound"); }, false, {}},
      {"a server deleted", [&] { write(QStringLiteral("DELETE FROM core_config WHERE id = ?"), second); }, false, {}},
      {"a raw row written unchanged",
       [&] { write(QStringLiteral("UPDATE core_config SET name = name WHERE id = ?"), raw); },
       true,
       {}},
      {"a raw row renamed",
       [&] { write(QStringLiteral("UPDATE core_config SET name = 'r1*' WHERE id = ?"), raw); },
       true,
       {"r1*"}},
      {"a new raw row", [&] { added = row("r2", "raw"); }, true, {"r1*", "r2"}},
      {"a server made raw",
       [&] { write(QStringLiteral("UPDATE core_config SET type = 'raw' WHERE id = ?"), first); },
       true,
       {"o1", "r1*", "r2"}},
      {"a raw row made a server",
       [&] { write(QStringLiteral("UPDATE core_config SET type = 'outbound' WHERE id = ?"), added); },
       true,
       {"o1", "r1*"}},
      {"a raw row deleted", [&] { write(QStringLiteral("DELETE FROM core_config WHERE id = ?"), raw); }, true, {"o1"}},
      {"a former raw row written again",
       [&] { write(QStringLiteral("UPDATE core_config SET delay = 5 WHERE id = ?"), added); },
       false,
       {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int readsBefore = reads_->load();
    const int updatesBefore = int(updates.count());
    step.write();
    settle();
    EXPECT_EQ(reads_->load() - readsBefore, step.reads ? 1 : 0);
    if (step.delivered.isEmpty()) {
      EXPECT_EQ(updates.count(), updatesBefore);
    } else {
      ASSERT_EQ(updates.count(), updatesBefore + 1);
      EXPECT_EQ(names(*watch->current()), step.delivered);
    }
  }
  // The watch's own reads match a full read of the table now.
  EXPECT_EQ(*watch->current(), run(CoreConfigDao(db()).allRawRowsWithData()));
}

TEST_F(RawRowsWatchTest, AfterAFailedReadTheNextWriteOfAnyRowReadsInFull) {
  const auto server = row("o1", "outbound");
  const auto raw = row("r1", "raw");
  auto watch = CoreConfigDao(db()).allRawRowsWithDataStream();
  QSignalSpy updates(watch.get(), &QueryWatchBase::updated);
  QSignalSpy failures(watch.get(), &QueryWatchBase::failed);
  ASSERT_TRUE(updates.wait(5000));
  settle();

  failing_->store(true);
  write(QStringLiteral("UPDATE core_config SET name = 'renamed' WHERE id = ?"), raw);
  settle();
  ASSERT_EQ(failures.count(), 1);
  EXPECT_EQ(names(*watch->current()), QStringList{"r1"});

  // This write alone could not change the raw rows, but the rename before it was never read.
  failing_->store(false);
  write(QStringLiteral("UPDATE core_config SET delay = 80 WHERE id = ?"), server);
  settle();
  ASSERT_EQ(updates.count(), 2);
  EXPECT_EQ(names(*watch->current()), QStringList{"renamed"});
}

TEST_F(RawRowsWatchTest, AnotherReaderOfTheChangeLogPrunesNothingTheFilterHasNotChecked) {
  CoreConfigChangeFilter filter(SqlCondition{QStringLiteral("\"row\".\"type\" = 'raw'"), {}});
  run(filter.beforeRun(db()));
  filter.afterRun({});

  // A reader that has read everything (the server catalogue) lets the log drop what it holds
  // after each write: the filter's place must keep the raw row's entry for its next check.
  ServerRowLog& log = ServerRowLog::of(db());
  const int reader = 0;
  log.hold(&reader, std::numeric_limits<std::int64_t>::max());
  row("o1", "outbound");
  row("r1", "raw");
  settle();
  EXPECT_TRUE(run(filter.affected(db())));
  // The run that follows a touch starts the next check after itself.
  run(filter.beforeRun(db()));
  filter.afterRun(run(CoreConfigDao(db()).allRawRowsWithData()));
  EXPECT_FALSE(run(filter.affected(db()))) << "nothing was written since the run";
  log.release(&reader);
}

}  // namespace
}  // namespace tovik::test
