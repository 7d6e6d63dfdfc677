// Commit latency of the application's database: one committed write of one server row, and one
// transaction replacing 2,000 rows, through AppDatabase on a file on disk. Each round commits the
// same write on two files side by side: the application's (write-ahead log, full sync) and a
// reference kept on SQLite's rollback journal with full sync, the mode the database used before.
// The reported time is the application's; the counters give the reference and the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"

namespace {

using namespace tovik;
using Clock = std::chrono::steady_clock;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_db_commit_latency";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

CoreConfigCompanion server(int i) {
  auto row = CoreConfigCompanion::insert(QStringLiteral("server %1").arg(i), QStringLiteral("outbound"),
                                         QStringLiteral("vless,tcp,reality"), 9000, 0);
  row.data = std::optional<QString>(QStringLiteral("eyJvdXRib3VuZHMiOlt7InByb3RvY29sIjoidmxlc3MifV19"));
  return row;
}

struct Side {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  double total = 0;
  double longest = 0;
  explicit Side(bool rollbackJournal) {
    db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
    QCoro::waitFor(db->select(QStringLiteral("SELECT 1")));
    if (rollbackJournal) QCoro::waitFor(db->customStatement(QStringLiteral("PRAGMA journal_mode = DELETE")));
  }
  ~Side() { QCoro::waitFor(db->close()); }
  template <typename Write>
  double time(Write write) {
    const auto start = Clock::now();
    write(*db);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    total += seconds;
    longest = std::max(longest, seconds);
    return seconds;
  }
};

template <typename Write>
void compare(benchmark::State& state, Write write) {
  ensureApplication();
  Side application(false);
  Side reference(true);
  for (auto _ : state) {
    state.SetIterationTime(application.time(write));
    reference.time(write);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["app_ms"] = application.total / n * 1e3;
  state.counters["app_max_ms"] = application.longest * 1e3;
  state.counters["rollback_ms"] = reference.total / n * 1e3;
  state.counters["rollback_max_ms"] = reference.longest * 1e3;
  state.counters["rollback_per_app"] = reference.total / application.total;
}

void BM_CommitOneRow(benchmark::State& state) {
  int i = 0;
  compare(state, [&i](AppDatabase& db) { QCoro::waitFor(CoreConfigDao(db).insertRow(server(i++))); });
}
BENCHMARK(BM_CommitOneRow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void BM_CommitReplacing2000Rows(benchmark::State& state) {
  compare(state, [](AppDatabase& db) {
    std::vector<CoreConfigCompanion> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back(server(i));
    QCoro::waitFor(db.transaction([&rows](Transaction& tx) -> QCoro::Task<void> {
      co_await tx.write(QStringLiteral("DELETE FROM core_config"));
      co_await CoreConfigDao(tx).insertAssetRows(std::move(rows));
    }));
  });
}
BENCHMARK(BM_CommitReplacing2000Rows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace
