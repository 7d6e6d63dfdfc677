// The server catalogue at 100,000 stored servers: a snapshot with every display and its three
// list orders, and one single-row change travelling from a committed write to a delivered
// snapshot. Counters: the resident memory the watch holds, and the longest time the UI thread
// was held up while changes were delivered.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/servers/catalog/server_catalog_watch.h"
#include "service/servers/outbound/outbound_rows.h"

namespace {

using namespace tovik;

constexpr int serverCount = 100000;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_server_catalog";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

// A typical stored server: a VLESS outbound over TCP with REALITY, as share links give them.
CoreConfigCompanion server(int i) {
  const std::string n = std::to_string(i);
  const Json outbound = {
      {"protocol", "vless"},
      {"settings",
       {{"vnext",
         {{{"address", "node-" + n + ".example.net"},
           {"port", 443},
           {"users", {{{"id", "5b1f6c2e-7d2a-4c55-9a43-" + std::string(12 - std::min<size_t>(12, n.size()), '0') + n},
                       {"encryption", "none"},
                       {"flow", "xtls-rprx-vision"}}}}}}}}},
      {"streamSettings",
       {{"network", "tcp"},
        {"security", "reality"},
        {"realitySettings",
         {{"serverName", "www.example.com"},
          {"publicKey", "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw"},
          {"shortId", "6ba85179e30d4fc2"},
          {"fingerprint", "chrome"}}}}},
      {"tag", "\U0001F1E9\U0001F1EA Server " + n}};
  return outboundCompanion(outbound);
}

std::vector<CoreConfigData> rows() {
  std::vector<CoreConfigData> out;
  out.reserve(serverCount);
  for (int i = 0; i < serverCount; ++i) {
    const CoreConfigCompanion companion = server(i);
    CoreConfigData row;
    row.id = i + 1;
    row.name = *companion.name;
    row.type = QStringLiteral("outbound");
    row.tags = *companion.tags;
    row.data = *companion.data;
    row.delay = i % 3 == 0 ? 9000 : 20 + i % 700;
    row.subId = i % 2 == 0 ? 0 : 1;
    out.push_back(std::move(row));
  }
  return out;
}

double residentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return 0;
}

// A snapshot with every display, then the list in each of the three orders.
void BM_CatalogSnapshotAndThreeOrders(benchmark::State& state) {
  const std::vector<CoreConfigData> input = rows();
  for (auto _ : state) {
    const ServerCatalog catalog(input);
    for (ServerSortOrder order : {ServerSortOrder::defaultOrder, ServerSortOrder::name, ServerSortOrder::delay}) {
      benchmark::DoNotOptimize(catalog.copyWith(std::nullopt, std::nullopt, std::nullopt, order).servers().size());
    }
  }
  state.counters["servers"] = serverCount;
}
BENCHMARK(BM_CatalogSnapshotAndThreeOrders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three orders of a snapshot whose displays exist (what a sort-order change costs).
void BM_CatalogThreeOrders(benchmark::State& state) {
  const ServerCatalog catalog(rows());
  for (auto _ : state) {
    for (ServerSortOrder order : {ServerSortOrder::defaultOrder, ServerSortOrder::name, ServerSortOrder::delay}) {
      benchmark::DoNotOptimize(catalog.copyWith(std::nullopt, std::nullopt, std::nullopt, order).servers().size());
    }
  }
}
BENCHMARK(BM_CatalogThreeOrders)->Unit(benchmark::kMillisecond)->UseRealTime();

// One round: a committed change of one server's delay, then the snapshot that carries it.
void BM_WatchDeliversOneRowChange(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  auto db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
  {
    std::vector<CoreConfigCompanion> companions;
    companions.reserve(serverCount);
    for (int i = 0; i < serverCount; ++i) {
      CoreConfigCompanion row = server(i);
      row.delay = 9000;
      row.subId = 0;
      companions.push_back(std::move(row));
    }
    QCoro::waitFor(CoreConfigDao(*db).insertRows(std::move(companions)));
  }
  const double before = residentMiB();

  ServerCatalogWatch watch(*db, nullptr);
  QEventLoop loop;
  std::int64_t wanted = -1;
  bool arrived = false;
  QObject::connect(&watch, &ServerCatalogWatch::snapshot, &loop, [&](const ServerCatalog& catalog) {
    if (wanted < 0 ? catalog.rows().size() == static_cast<std::size_t>(serverCount)
                   : catalog.rows()[500].delay == wanted) {
      arrived = true;
      loop.quit();
    }
  });
  loop.exec();
  const double holding = residentMiB();

  // The longest gap between two turns of the UI thread's event loop.
  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - lastTick);
    lastTick = now;
  });

  std::int64_t delay = 100;
  for (auto _ : state) {
    // Each change comes after a quiet moment, as a single edit or latency result does.
    state.PauseTiming();
    QEventLoop quiet;
    QTimer::singleShot(ServerCatalogWatch::kServerRowWindow + std::chrono::milliseconds(20), &quiet, &QEventLoop::quit);
    quiet.exec();
    wanted = ++delay;
    arrived = false;
    clock.restart();
    lastTick = 0;
    ticker.start();
    state.ResumeTiming();
    QCoro::waitFor(db->write(QStringLiteral("UPDATE core_config SET delay = ? WHERE id = 501"), sqlParams(wanted)));
    if (!arrived) loop.exec();
    state.PauseTiming();
    ticker.stop();
    state.ResumeTiming();
  }
  state.counters["servers"] = serverCount;
  state.counters["held_MiB"] = holding - before;
  state.counters["longest_ui_block_ms"] = static_cast<double>(longest);
  QCoro::waitFor(db->close());
}
BENCHMARK(BM_WatchDeliversOneRowChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
