// Idle resident memory of the real program (offscreen) with 0, 10,000 and 100,000 stored servers:
// each case starts Tovik on a prepared data folder, waits for its first drawn window, lets it
// settle until its resident memory stops moving, and reads VmRSS. Beside it, in the same run, an
// empty Qt Widgets window of the same size (this program started again with --empty-window),
// and the difference, against the goals of 30 MiB more with 10,000 servers and 80 MiB more
// with 100,000.
//
// `bench_idle_memory --write-profile <folder> <count>` only prepares a data folder (its HOME)
// with that many servers, for a heap profiler run by hand:
//   HOME=<folder> XDG_DATA_HOME=<folder>/data XDG_CONFIG_HOME=<folder>/config \
//   XDG_RUNTIME_DIR=<folder>/runtime QT_QPA_PLATFORM=offscreen heaptrack <build>/runner/Tovik
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>

#include "core/db/app_database.h"
#include "empty_window.h"
#include "core/db/core_config_dao.h"
#include "service/servers/outbound/outbound_rows.h"
#include "typical_server.h"

namespace {

using namespace tovik;

constexpr double kGoalOver10k = 30.0;
constexpr double kGoalOver100k = 80.0;

QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../runner/Tovik"); }

QProcessEnvironment environmentFor(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString runtime = home + QStringLiteral("/runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
  environment.remove(QStringLiteral("DISPLAY"));
  return environment;
}

double residentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return 0;
}

// Starts `arguments` and waits for `drawnLine` in its output, then at least `least` for the
// start's own work, then until its resident memory has moved less than 0.25 MiB over two seconds
// (at most 60 s in all). The settled figure; none when the program never drew.
std::optional<double> settledResidentMiB(const QString& path, const QStringList& arguments,
                                         const QProcessEnvironment& environment, const QByteArray& drawnLine,
                                         int leastMs = 0) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(path, arguments);
  QByteArray output;
  bool drawn = false;
  while (!drawn && process.waitForReadyRead(120000)) {
    output += process.readAll();
    drawn = output.contains(drawnLine);
  }
  std::optional<double> settled;
  if (drawn) {
    QElapsedTimer clock;
    clock.start();
    double previous = residentMiB(process.processId());
    while (clock.elapsed() < 60000) {
      process.waitForFinished(2000);  // keeps its output drained
      process.readAll();
      const double now = residentMiB(process.processId());
      if (clock.elapsed() >= leastMs && std::abs(now - previous) < 0.25) break;
      previous = now;
    }
    settled = residentMiB(process.processId());
  }
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
  }
  return settled;
}

// The typical server with a stored delay and no subscription.
CoreConfigCompanion server(int i) {
  CoreConfigCompanion row = typicalServer(i);
  row.delay = 9000;
  row.subId = 0;
  return row;
}

// A data folder under `home` with `count` stored servers: a first start makes the folder and the
// database, then the servers are stored. False when the program never drew its window.
bool writeProfile(const QString& home, int count) {
  if (!settledResidentMiB(program(), {}, environmentFor(home), "Tovik window drawn")) return false;
  if (count == 0) return true;
  auto db = AppDatabase::createForFile(home + QStringLiteral("/data/Tovik/Tovik/db.sqlite"));
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) rows.push_back(server(i));
  QCoro::waitFor(db->transaction(
      [&rows](Transaction& tx) -> QCoro::Task<void> { co_await CoreConfigDao(tx).insertAssetRows(std::move(rows)); }));
  QCoro::waitFor(db->close());
  return true;
}

std::map<int, std::pair<double, double>> figures;  // servers -> (program, empty window)

void BM_IdleResidentMemory(benchmark::State& state) {
  const int count = int(state.range(0));
  QTemporaryDir home;
  if (!writeProfile(home.path(), count)) {
    state.SkipWithError("the program did not draw its window");
    return;
  }
  const QProcessEnvironment environment = environmentFor(home.path());
  for (auto _ : state) {
    // The window's start goes on after its first paint (the servers' list, the latency test,
    // the home list): idle is measured after that.
    const auto window = settledResidentMiB(program(), {}, environment, "Tovik window drawn", 25000);
    const auto empty =
        settledResidentMiB(QCoreApplication::applicationFilePath(), {QString::fromLatin1(bench::kEmptyWindowFlag)},
                           environment, bench::kEmptyWindowDrawn);
    if (!window || !empty) {
      state.SkipWithError("a window was not drawn");
      return;
    }
    state.counters["window_MiB"] = *window;
    state.counters["empty_window_MiB"] = *empty;
    state.counters["over_empty_MiB"] = *window - *empty;
    figures[count] = {*window, *empty};
  }
}
BENCHMARK(BM_IdleResidentMemory)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (bench::startedAsEmptyWindow(argc, argv)) return bench::runEmptyWindow(argc, argv);
  QCoreApplication application(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--write-profile") == 0) {
    QDir().mkpath(QString::fromLocal8Bit(argv[2]));
    const bool written = writeProfile(QDir(QString::fromLocal8Bit(argv[2])).absolutePath(), std::atoi(argv[3]));
    std::cout << (written ? "profile written\n" : "the program did not draw its window\n");
    return written ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [count, pair] : figures) {
    const double over = pair.first - pair.second;
    std::cout << count << " servers: idle window " << pair.first << " MiB, empty Qt window " << pair.second
              << " MiB, difference " << over << " MiB";
    if (count == 10000) std::cout << " (goal " << kGoalOver10k << " MiB)";
    if (count == 100000) std::cout << " (goal " << kGoalOver100k << " MiB)";
    std::cout << "\n";
  }
  benchmark::Shutdown();
  return 0;
}
