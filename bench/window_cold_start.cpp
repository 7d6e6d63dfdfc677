// Cold start of the real program to the first drawn window with 10,000 stored servers: each
// round starts Tovik (offscreen) on a prepared data folder and waits until it reports the first
// paint of a branch page with its services up. Beside it, in the same run, the floor: this
// program started again as an empty Qt Widgets window (offscreen too), timed the same way from
// the start of the process to its first paint, and the ratio of the two. And, beside the same
// floor, the start to the window's very first paint (the splash, drawn while the services start).
//
// TOVIK_BENCH_PLATFORM=xcb starts both on the display the benchmark was given (for example under
// `xvfb-run`), where drawing costs what it costs on a desktop.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "empty_window.h"
#include "python_floor.h"

namespace {

using namespace tovik;

constexpr int serverCount = 10000;

QCoreApplication& ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_window_cold_start";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../runner/Tovik"); }

QProcessEnvironment environmentFor(const QTemporaryDir& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString runtime = home.filePath(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  const QString platform = qEnvironmentVariable("TOVIK_BENCH_PLATFORM", QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
  if (platform == QLatin1String("offscreen")) environment.remove(QStringLiteral("DISPLAY"));
  return environment;
}

// Starts a program and waits for its first drawn window; false when it never came.
bool startUntilDrawn(const QProcessEnvironment& environment, const QString& path = program(),
                     const QStringList& arguments = {}, const QByteArray& drawnLine = "Tovik window drawn") {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(path, arguments);
  QByteArray output;
  bool drawn = false;
  while (!drawn && process.waitForReadyRead(60000)) {
    output += process.readAll();
    drawn = output.contains(drawnLine);
  }
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
  }
  return drawn;
}

QCoro::Task<void> storeServers(AppDatabase* db) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(serverCount);
  for (int i = 0; i < serverCount; ++i) {
    auto row = CoreConfigCompanion::insert(QStringLiteral("server %1").arg(i), QStringLiteral("outbound"),
                                           QStringLiteral("vless,tcp,reality"), 9000, 0);
    row.data = std::optional<QString>(QStringLiteral("eyJvdXRib3VuZHMiOlt7InByb3RvY29sIjoidmxlc3MifV19"));
    rows.push_back(std::move(row));
  }
  co_await db->transaction(
      [&rows](Transaction& tx) -> QCoro::Task<void> { co_await CoreConfigDao(tx).insertAssetRows(std::move(rows)); });
}

// Starts Tovik on a new data folder with `serverCount` stored servers, each round until it prints
// `drawnLine`.
void runColdStarts(benchmark::State& state, const QByteArray& drawnLine) {
  ensureApplication();
  QTemporaryDir home;
  const QProcessEnvironment environment = environmentFor(home);
  // A first start creates the data folder and the database; then the servers are stored.
  if (!startUntilDrawn(environment)) {
    state.SkipWithError("the program did not draw its window");
    return;
  }
  const QString database = home.filePath(QStringLiteral("data/Tovik/Tovik/db.sqlite"));
  {
    auto db = AppDatabase::createForFile(database);
    QCoro::waitFor(storeServers(db.get()));
    QCoro::waitFor(db->close());
  }
  for (auto _ : state) {
    if (!startUntilDrawn(environment, program(), {}, drawnLine)) {
      state.SkipWithError("the program did not draw its window");
      return;
    }
  }
}

void BM_ColdStartToFirstDrawnWindow(benchmark::State& state) { runColdStarts(state, "Tovik window drawn"); }
BENCHMARK(BM_ColdStartToFirstDrawnWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ColdStartToFirstPaint(benchmark::State& state) { runColdStarts(state, "Tovik window first painted"); }
BENCHMARK(BM_ColdStartToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_EmptyWindowFloor(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir home;
  const QProcessEnvironment environment = environmentFor(home);
  const QStringList arguments{QString::fromLatin1(bench::kEmptyWindowFlag)};
  for (auto _ : state) {
    if (!startUntilDrawn(environment, QCoreApplication::applicationFilePath(), arguments, bench::kEmptyWindowDrawn)) {
      state.SkipWithError("the empty window was not drawn");
      return;
    }
  }
}
BENCHMARK(BM_EmptyWindowFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (bench::startedAsEmptyWindow(argc, argv)) return bench::runEmptyWindow(argc, argv);
  return bench::runComparing(argc, argv,
                             {{{"BM_ColdStartToFirstDrawnWindow", "BM_EmptyWindowFloor"},
                               "Cold start to the first drawn window, 10,000 servers"},
                              {{"BM_ColdStartToFirstPaint", "BM_EmptyWindowFloor"},
                               "Cold start to the window's first paint (the splash), 10,000 servers"}},
                             bench::Clock::wall);
}
