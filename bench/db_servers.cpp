// Server rows at scale: 50,000 rows inserted in one transaction through the checked batch
// insert, and the active-server watch delivering again after a write to a 50,000-row table.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"

namespace {

using namespace tovik;

constexpr int serverCount = 50000;

void ensureApplication() {
  // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these are
  // static like the application itself. Both benchmarks call this, and only the first call
  // constructs it.
  static int argc = 1;
  static char name[] = "bench_db_servers";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

std::vector<CoreConfigCompanion> servers(std::int64_t subId) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(serverCount);
  for (int i = 0; i < serverCount; ++i) {
    auto row = CoreConfigCompanion::insert(QStringLiteral("server %1").arg(i), QStringLiteral("outbound"),
                                           QStringLiteral("vless,tcp,reality"), 9000, subId);
    row.data = std::optional<QString>(QStringLiteral("eyJvdXRib3VuZHMiOlt7InByb3RvY29sIjoidmxlc3MifV19"));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows are taken by value so that the coroutine's frame owns them. The lambda's reference
// stays valid because the transaction is awaited before that frame ends.
QCoro::Task<void> insertAll(AppDatabase* db, std::vector<CoreConfigCompanion> rows) {
  co_await db->transaction(
      [&rows](Transaction& tx) -> QCoro::Task<void> { co_await CoreConfigDao(tx).insertAssetRows(std::move(rows)); });
}

void BM_InsertServersInOneTransaction(benchmark::State& state) {
  ensureApplication();
  for (auto _ : state) {
    state.PauseTiming();
    // A new folder and database for each iteration, so every insert starts from an empty table
    // instead of one grown by earlier rounds.
    QTemporaryDir dir;
    auto db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
    // Waiting for a trivial statement keeps the cost of the database's first use out of the timed
    // insert.
    QCoro::waitFor(db->select(QStringLiteral("SELECT 1")));
    auto rows = servers(0);
    state.ResumeTiming();
    QCoro::waitFor(insertAll(db.get(), std::move(rows)));
    state.PauseTiming();
    QCoro::waitFor(db->close());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * serverCount);
}
// Wall time, since this thread waits in an event loop while the database worker does the work.
BENCHMARK(BM_InsertServersInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

// One round: a committed write of one row, then the watch's new delivery of every active server.
void BM_WatchActiveServersAfterAWrite(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  auto db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
  // Half the rows belong to app-managed subscriptions, so the mode test has work to do.
  QCoro::waitFor(insertAll(db.get(), servers(0)));
  auto subscription =
      SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("https://s"), QDateTime::currentDateTime());
  const auto subId = QCoro::waitFor(SubscriptionDao(*db).insertRow(subscription));
  // With consecutive ids from 1 to 50,000, this moves 25,000 rows to the subscription and leaves
  // the odd ids at 0.
  QCoro::waitFor(
      db->customStatement(QStringLiteral("UPDATE core_config SET sub_id = ? WHERE id % 2 = 0"), sqlParams(subId)));

  auto watch = CoreConfigDao(*db).watchServers();
  QEventLoop loop;
  QObject::connect(watch.get(), &QueryWatchBase::updated, &loop, &QEventLoop::quit);
  // The first delivery must be in before current() is dereferenced below.
  loop.exec();
  std::size_t delivered = watch->current()->size();
  for (auto _ : state) {
    // The round ends only when the count changes, so the added row must be one the watch returns.
    // The delivery may already arrive while the insert is awaited, so the size is tested before
    // the loop is entered; otherwise exec could wait for a signal that has passed.
    QCoro::waitFor(CoreConfigDao(*db).insertRow(
        CoreConfigCompanion::insert(QStringLiteral("new"), QStringLiteral("outbound"), QString(), 9000, 0)));
    while (watch->current()->size() == delivered) loop.exec();
    delivered = watch->current()->size();
  }
  state.counters["rows"] = static_cast<double>(delivered);
  // The watch is released while its database is still open.
  watch.reset();
  QCoro::waitFor(db->close());
}
BENCHMARK(BM_WatchActiveServersAfterAWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
