// The server catalogue at 100,000 stored servers: a snapshot with every display and its three
// list orders, and one single-row change travelling from a write to a delivered snapshot.
// Counters: the memory the watch holds (resident memory and heap bytes in use, each as the
// growth from before the watch to after its first snapshot), the time to that first snapshot,
// the time of the write alone, and the longest time the UI thread's event loop did not turn,
// as wall time and as the UI thread's own processor time in that gap (the difference is time
// the thread was not scheduled, which depends on the machine's load). Beside the first snapshot,
// in the same run, the sqlite3 command-line tool reading the same rows of the same file (best of
// three, its start included), and the ratio of the two; also as processor time (every thread of
// this process against the tool's own), which a busy machine stretches less. The watch runs at
// 10,000 and 100,000 servers. The first snapshot is also taken again and again over one file,
// each round beside the tool, as medians (the first round, which also starts the pools and faults
// in the rows' fresh pages, apart); and the labels read from stored documents are measured alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "core/async/heap_arenas.h"
#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/servers/catalog/server_catalog_watch.h"
#include "service/servers/outbound/outbound_rows.h"
#include "typical_server.h"

namespace {

// The heap's arenas as the program bounds them before its first thread (the snapshot's rows are
// made by the pool's threads at once).
[[maybe_unused]] const bool kProgramHeap = (tovik::limitHeapArenas(), true);

using namespace tovik;

constexpr int serverCount = 100000;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_server_catalog";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

CoreConfigCompanion server(int i) { return typicalServer(i); }

// Stores `count` typical manual servers, none measured yet.
void storeManualServers(AppDatabase& db, int count) {
  std::vector<CoreConfigCompanion> companions;
  companions.reserve(count);
  for (int i = 0; i < count; ++i) {
    CoreConfigCompanion row = server(i);
    row.delay = 9000;
    row.subId = 0;
    companions.push_back(std::move(row));
  }
  QCoro::waitFor(CoreConfigDao(db).insertRows(std::move(companions)));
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

// Heap bytes in use, over every arena and large mapped block.
double heapMiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double cpuMsOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Pages first touched by this process (minor faults), over every thread.
double minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest gap between two turns of the UI thread's event loop, with the UI thread's
// processor time in the gap that used the most of it.
class LoopWatcher {
 public:
  LoopWatcher() {
    ticker_.setInterval(1);
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { tick_(); });
  }
  void start() {
    clock_.restart();
    lastTick_ = 0;
    lastCpu_ = threadCpuMs();
    ticker_.start();
  }
  void stop() {
    tick_();
    ticker_.stop();
  }
  qint64 longestWallMs() const { return longestWall_; }
  double longestBusyMs() const { return longestBusy_; }

 private:
  void tick_() {
    const qint64 now = clock_.elapsed();
    const double cpu = threadCpuMs();
    longestWall_ = std::max(longestWall_, now - lastTick_);
    longestBusy_ = std::max(longestBusy_, cpu - lastCpu_);
    lastTick_ = now;
    lastCpu_ = cpu;
  }
  QTimer ticker_;
  QElapsedTimer clock_;
  qint64 lastTick_ = 0;
  double lastCpu_ = 0;
  qint64 longestWall_ = 0;
  double longestBusy_ = 0;
};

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
BENCHMARK(BM_CatalogSnapshotAndThreeOrders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the database's worker does with each row's stored document on the first load, without
// the stepping: the labels read from the Base64 text and written in the condensed form.
void BM_CondenseStoredDocuments(benchmark::State& state) {
  struct Stored {
    std::string name;
    std::string data;
  };
  std::vector<Stored> stored;
  stored.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    const CoreConfigCompanion companion = server(i);
    stored.push_back({companion.name->toStdString(), (*companion.data)->toStdString()});
  }
  std::string out;
  for (auto _ : state) {
    for (const Stored& row : stored) {
      out.clear();
      benchmark::DoNotOptimize(ServerCatalog::condenseStoredDocument("outbound", row.name, row.data, out));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stored.size()));
}
BENCHMARK(BM_CondenseStoredDocuments)->Unit(benchmark::kMillisecond);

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

// One server's delay changed in a snapshot with its list order made (the catalogue's share of a
// single-row change), in each of the three orders (0 default, 1 name, 2 delay).
void BM_CatalogOneRowChange(benchmark::State& state) {
  const auto order = static_cast<ServerSortOrder>(state.range(0));
  std::vector<CoreConfigData> input = rows();
  CoreConfigData changed = input[500];
  ServerCatalog catalog = ServerCatalog(std::move(input)).copyWith(std::nullopt, std::nullopt, std::nullopt, order);
  catalog.servers();
  for (auto _ : state) {
    changed.delay = changed.delay % 700 + 1;
    catalog = catalog.withChangedRows({changed}, {});
    benchmark::DoNotOptimize(catalog.servers().size());
  }
}
BENCHMARK(BM_CatalogOneRowChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A database of `count` typical servers in a temporary folder, its writes settled.
struct FilledDatabase {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  QString path() const { return dir.filePath(QStringLiteral("db.sqlite")); }
};

std::unique_ptr<FilledDatabase> filledDatabase(int count) {
  auto filled = std::make_unique<FilledDatabase>();
  filled->db = AppDatabase::createForFile(filled->path());
  storeManualServers(*filled->db, count);
  QEventLoop settle;
  QTimer::singleShot(std::chrono::milliseconds(200), &settle, &QEventLoop::quit);
  settle.exec();
  return filled;
}

// The sqlite3 command-line tool reading every server row of the file, its start included: its
// processor time and its wall time, or a negative processor time when it could not run.
struct ToolRun {
  double cpuMs = -1;
  double wallMs = 0;
};

ToolRun toolRun(const QString& path) {
  const double before = cpuMsOf(RUSAGE_CHILDREN);
  QProcess cli;
  cli.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  cli.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT * FROM core_config ORDER BY id;")});
  if (!cli.waitForFinished(60000) || cli.exitCode() != 0) return {};
  const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  return {cpuMsOf(RUSAGE_CHILDREN) - before, wall};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The first snapshot of a new watch over a filled database, again and again, each round beside
// the sqlite3 tool reading the same rows, so both see the same load: the wall time the user waits
// against the tool's (which, single-threaded, is about its processor time), and the processor time
// of every thread of this process against the tool's own, as medians and their ratios.
void BM_FirstSnapshotBesideTool(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ensureApplication();
  const std::unique_ptr<FilledDatabase> filled = filledDatabase(count);
  std::vector<double> snapshotCpu;
  std::vector<double> snapshotWall;
  std::vector<double> toolCpu;
  std::vector<double> toolWall;
  std::vector<double> faults;
  for (auto _ : state) {
    state.PauseTiming();
    const ToolRun tool = toolRun(filled->path());
    if (tool.cpuMs < 0) {
      state.SkipWithError("the sqlite3 tool could not read the rows");
      return;
    }
    toolCpu.push_back(tool.cpuMs);
    toolWall.push_back(tool.wallMs);
    state.ResumeTiming();
    const double cpuBefore = cpuMsOf(RUSAGE_SELF);
    const double faultsBefore = minorFaults();
    QElapsedTimer clock;
    clock.start();
    {
      ServerCatalogWatch watch(*filled->db, nullptr);
      QEventLoop loop;
      QObject::connect(&watch, &ServerCatalogWatch::snapshot, &loop, [&](const ServerCatalog& catalog) {
        if (catalog.rows().size() == static_cast<std::size_t>(count)) loop.quit();
      });
      loop.exec();
      snapshotWall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    snapshotCpu.push_back(cpuMsOf(RUSAGE_SELF) - cpuBefore);
    faults.push_back(minorFaults() - faultsBefore);
    state.PauseTiming();
    // The feed and its rows are let go from the event loop: a new watch must read afresh.
    QEventLoop settle;
    QTimer::singleShot(std::chrono::milliseconds(50), &settle, &QEventLoop::quit);
    settle.exec();
    state.ResumeTiming();
  }
  state.counters["servers"] = count;
  state.counters["snapshot_cpu_ms"] = median(snapshotCpu);
  // The first round also starts the pools and faults in the heap of a fresh process.
  state.counters["first_round_cpu_ms"] = snapshotCpu.empty() ? 0 : snapshotCpu.front();
  state.counters["first_round_page_faults"] = faults.empty() ? 0 : faults.front();
  state.counters["page_faults"] = median(faults);
  state.counters["sqlite3_tool_cpu_ms"] = median(toolCpu);
  state.counters["cpu_per_tool"] = median(toolCpu) > 0 ? median(snapshotCpu) / median(toolCpu) : 0;
  state.counters["snapshot_wall_ms"] = median(snapshotWall);
  state.counters["sqlite3_tool_wall_ms"] = median(toolWall);
  state.counters["wall_per_tool"] = median(toolWall) > 0 ? median(snapshotWall) / median(toolWall) : 0;
  QCoro::waitFor(filled->db->close());
}
BENCHMARK(BM_FirstSnapshotBesideTool)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// One round: a committed change of one server's delay, then the snapshot that carries it.
void BM_WatchDeliversOneRowChange(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ensureApplication();
  QTemporaryDir dir;
  auto db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
  storeManualServers(*db, count);
  // Let the writes' own work settle before the baseline is taken.
  {
    QEventLoop settle;
    QTimer::singleShot(std::chrono::milliseconds(200), &settle, &QEventLoop::quit);
    settle.exec();
  }
  // The reference: the command-line tool reading every server row of the same file.
  double cliMs = 0;
  double cliCpuMs = 0;
  for (int round = 0; round < 3; ++round) {
    const double childCpuBefore = cpuMsOf(RUSAGE_CHILDREN);
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer cliClock;
    cliClock.start();
    cli.start(QStringLiteral("sqlite3"),
              {dir.filePath(QStringLiteral("db.sqlite")), QStringLiteral("SELECT * FROM core_config ORDER BY id;")});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0) {
      state.SkipWithError("the sqlite3 tool could not read the rows");
      return;
    }
    const double elapsed = static_cast<double>(cliClock.nsecsElapsed()) / 1e6;
    cliMs = round == 0 ? elapsed : std::min(cliMs, elapsed);
    const double cpu = cpuMsOf(RUSAGE_CHILDREN) - childCpuBefore;
    cliCpuMs = round == 0 ? cpu : std::min(cliCpuMs, cpu);
  }
  const double residentBefore = residentMiB();
  const double heapBefore = heapMiB();

  LoopWatcher loadWatcher;
  loadWatcher.start();
  const double cpuBefore = cpuMsOf(RUSAGE_SELF);
  QElapsedTimer firstClock;
  firstClock.start();
  ServerCatalogWatch watch(*db, nullptr);
  QEventLoop loop;
  std::int64_t wanted = -1;
  bool arrived = false;
  QObject::connect(&watch, &ServerCatalogWatch::snapshot, &loop, [&](const ServerCatalog& catalog) {
    if (wanted < 0 ? catalog.rows().size() == static_cast<std::size_t>(count) : catalog.rows()[500].delay == wanted) {
      arrived = true;
      loop.quit();
    }
  });
  loop.exec();
  const qint64 firstMs = firstClock.elapsed();
  const double firstCpuMs = cpuMsOf(RUSAGE_SELF) - cpuBefore;
  loadWatcher.stop();
  // Released rows go back on a worker; give it a moment before measuring what is held.
  {
    QEventLoop settle;
    QTimer::singleShot(std::chrono::milliseconds(300), &settle, &QEventLoop::quit);
    settle.exec();
  }
  const double residentHeld = residentMiB() - residentBefore;
  const double heapHeld = heapMiB() - heapBefore;

  LoopWatcher changeWatcher;
  double writeMs = 0;
  double afterWriteMs = 0;
  double afterWriteSum = 0;
  int rounds = 0;
  std::int64_t delay = 100;
  for (auto _ : state) {
    // Each change comes after a quiet moment, as a single edit or latency result does.
    state.PauseTiming();
    QEventLoop quiet;
    QTimer::singleShot(ServerCatalogWatch::kServerRowWindow + std::chrono::milliseconds(20), &quiet, &QEventLoop::quit);
    quiet.exec();
    wanted = ++delay;
    arrived = false;
    changeWatcher.start();
    state.ResumeTiming();
    QElapsedTimer writeClock;
    writeClock.start();
    QCoro::waitFor(db->write(QStringLiteral("UPDATE core_config SET delay = ? WHERE id = 501"), sqlParams(wanted)));
    const double written = static_cast<double>(writeClock.nsecsElapsed()) / 1e6;
    writeMs = std::max(writeMs, written);
    if (!arrived) loop.exec();
    const double delivered = static_cast<double>(writeClock.nsecsElapsed()) / 1e6 - written;
    afterWriteMs = std::max(afterWriteMs, delivered);
    afterWriteSum += delivered;
    ++rounds;
    state.PauseTiming();
    changeWatcher.stop();
    state.ResumeTiming();
  }
  state.counters["servers"] = count;
  state.counters["held_rss_MiB"] = residentHeld;
  state.counters["held_heap_MiB"] = heapHeld;
  state.counters["first_snapshot_ms"] = static_cast<double>(firstMs);
  state.counters["sqlite3_tool_ms"] = cliMs;
  state.counters["snapshot_per_tool"] = cliMs > 0 ? static_cast<double>(firstMs) / cliMs : 0;
  state.counters["first_snapshot_cpu_ms"] = firstCpuMs;
  state.counters["sqlite3_tool_cpu_ms"] = cliCpuMs;
  state.counters["cpu_per_tool"] = cliCpuMs > 0 ? firstCpuMs / cliCpuMs : 0;
  state.counters["load_ui_block_ms"] = static_cast<double>(loadWatcher.longestWallMs());
  state.counters["load_ui_busy_ms"] = loadWatcher.longestBusyMs();
  state.counters["longest_write_ms"] = writeMs;
  // From the committed write to the delivered snapshot: the mean and the longest of the rounds.
  state.counters["mean_after_write_ms"] = rounds > 0 ? afterWriteSum / rounds : 0;
  state.counters["longest_after_write_ms"] = afterWriteMs;
  state.counters["longest_ui_block_ms"] = static_cast<double>(changeWatcher.longestWallMs());
  state.counters["longest_ui_busy_ms"] = changeWatcher.longestBusyMs();
  QCoro::waitFor(db->close());
}
BENCHMARK(BM_WatchDeliversOneRowChange)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
