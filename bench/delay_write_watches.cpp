// One batch of latency results written into 100,000 stored servers, as the latency test writes
// after each batch, while the window's raw-row watches listen (the tray menu and the servers
// page each hold one): the time until the database worker is idle again. Beside it, in the same
// run, the same write with no watch, and the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <iostream>
#include <map>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/query_watch.h"
#include "core/db/server_delay_dao.h"

namespace {

using namespace tovik;

constexpr int kServers = 100000;
constexpr int kBatch = 5;

// About the size of a stored share-link server (its outbound document, Base64).
QString documentOf(int i) {
  static const QString body = QString(880, QLatin1Char('A'));
  return QStringLiteral("eyJvdXRib3VuZHMiOlt7") + body + QString::number(i);
}

struct Store {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
};

Store& store() {
  static Store* made = [] {
    auto* s = new Store;
    s->db = AppDatabase::createForFile(s->dir.filePath(QStringLiteral("db.sqlite")));
    std::vector<CoreConfigCompanion> rows;
    rows.reserve(kServers);
    for (int i = 0; i < kServers; ++i) {
      auto row = CoreConfigCompanion::insert(QStringLiteral("\U0001F1E9\U0001F1EA Server %1").arg(i),
                                             QStringLiteral("outbound"), QStringLiteral("vless,tcp,reality"), 9000, 0);
      row.data = std::optional<QString>(documentOf(i));
      rows.push_back(std::move(row));
    }
    QCoro::waitFor(s->db->transaction([&rows](Transaction& tx) -> QCoro::Task<void> {
      co_await CoreConfigDao(tx).insertAssetRows(std::move(rows));
    }));
    QCoro::waitFor(CoreConfigDao(*s->db).insertRow(
        CoreConfigCompanion::insert(QStringLiteral("my raw"), QStringLiteral("raw"), QString(), 9000, 0)));
    return s;
  }();
  return *made;
}

// Lets what a write started on the database (the watches' checks and reads) finish: each round
// queues a statement behind it.
void settle(AppDatabase& db) {
  for (int i = 0; i < 4; ++i) {
    QCoro::waitFor(db.select(QStringLiteral("SELECT 1")));
    QCoreApplication::processEvents();
  }
}

std::map<int, double> meanMs;  // watches -> mean per batch

void BM_LatencyBatchWrite(benchmark::State& state) {
  AppDatabase& db = *store().db;
  const int watches = int(state.range(0));
  std::vector<std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>>> listening;
  for (int i = 0; i < watches; ++i) listening.push_back(CoreConfigDao(db).allRawRowsWithDataStream());
  settle(db);
  std::int64_t start = 1;
  std::int64_t delay = 100;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kBatch; ++i) ids.push_back(start + i);
    start = start + kBatch > kServers - kBatch ? 1 : start + kBatch;
    std::vector<std::pair<CoreConfigData, std::int64_t>> delays;
    for (CoreConfigData& row : QCoro::waitFor(CoreConfigDao(db).activeServerRowsByIds(ids))) {
      delays.emplace_back(std::move(row), ++delay);
    }
    state.ResumeTiming();
    QCoro::waitFor(ServerDelayDao(db).writeDelays(std::move(delays)));
    settle(db);
  }
  state.counters["watches"] = watches;
}
BENCHMARK(BM_LatencyBatchWrite)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// Keeps each run's mean time per batch for the ratio printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto watches = run.counters.find("watches");
      if (watches != run.counters.end()) meanMs[int(watches->second.value)] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (meanMs.count(0) && meanMs.count(2) && meanMs[0] > 0) {
    std::cout << "A batch's delays written with two raw-row watches: " << meanMs[2] << " ms, with none: " << meanMs[0]
              << " ms, ratio " << meanMs[2] / meanMs[0] << "\n";
  }
  QCoro::waitFor(store().db->close());
  benchmark::Shutdown();
  return 0;
}
