// The connect page's server list at scale: the time from building the page to its first drawn
// frame with every server loaded, and the time of one scrolled frame (move the scroll bar a
// screen down and draw), with 1,000 and 10,000 servers in one subscription. And the UI thread's
// time for one latency batch of a test of every server, as the page takes it from the event
// bus (five failed probes added to those of the batches before, then drawn), beside one plain
// drawn frame of the same page in the same run, and the ratio. And a scroll through 10,000 and
// 100,000 servers, each step beside a plain frame taken right after it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/connect/connect_page.h"
#include "pages/connect/home_server_list.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "idle_coordinator.h"

namespace {

using namespace tovik;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_home_server_list";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the benchmark's exit must not run after the application's devices are gone.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

// A stored profile with `count` servers in one subscription.
struct Profile {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<PreferencesKey> preferences;
  std::unique_ptr<ConnectionCoordinator> coordinator;
  int count = 0;

  explicit Profile(int servers) : count(servers) {
    db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
    SubscriptionCompanion sub = SubscriptionCompanion::insert(
        QStringLiteral("Provider"), QStringLiteral("https://127.0.0.1/s"), QDateTime::currentDateTimeUtc());
    sub.mode = QStringLiteral("appManaged");
    const std::int64_t subId = QCoro::waitFor(SubscriptionDao(*db).insertRow(sub));
    std::vector<CoreConfigCompanion> rows;
    const QString data = QString::fromLatin1(
        QByteArrayLiteral(
            R"({"outbounds":[{"protocol":"vless","tag":"s","settings":{"vnext":[{"address":"127.0.0.1","port":443,"users":[{"id":"u"}]}]}}]})")
            .toBase64());
    for (int i = 0; i < count; ++i) {
      auto row = CoreConfigCompanion::insert(QStringLiteral("server %1").arg(i), QStringLiteral("outbound"),
                                             QStringLiteral("vless"), 50 + i % 900, subId);
      row.data = std::optional<QString>(data);
      rows.push_back(std::move(row));
    }
    QCoro::waitFor(db->transaction([&rows](Transaction& tx) -> QCoro::Task<void> {
      co_await CoreConfigDao(tx).insertAssetRows(std::move(rows));
    }));
    preferences = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator = std::make_unique<ConnectionCoordinator>(*db, bench::idleCoordinator());
  }
  ~Profile() {
    coordinator.reset();
    QCoro::waitFor(db->close());
  }

  std::unique_ptr<ConnectPage> open(AppEventBus* bus = nullptr) {
    ConnectPageServices s;
    s.database = db.get();
    s.bus = bus;
    s.coordinator = coordinator.get();
    s.preferences = preferences.get();
    s.dialogs = ServerDialogPort{};
    auto page = std::make_unique<ConnectPage>(s);
    page->resize(900, 800);
    page->show();
    // Ready, with every stored server in the holder's catalogue (it arrives after the first state).
    while (!page->controller().state().ready || !page->servers().state().ready ||
           static_cast<int>(page->servers().state().catalog.servers().size()) < count) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    page->repaint();
    return page;
  }
};

void BM_BuildToFirstFrame(benchmark::State& state) {
  ensureApplication();
  Profile profile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<ConnectPage> page = profile.open();
    state.PauseTiming();
    state.counters["row widgets"] = static_cast<double>(page->findChildren<ServerNodeRow*>().size());
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildToFirstFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ScrolledFrame(benchmark::State& state) {
  ensureApplication();
  Profile profile(static_cast<int>(state.range(0)));
  std::unique_ptr<ConnectPage> page = profile.open();
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("connect-scroll"));
  QScrollBar* bar = scroll->verticalScrollBar();
  int value = 0;
  for (auto _ : state) {
    value += bar->pageStep();
    if (value > bar->maximum()) value = 0;
    bar->setValue(value);
    QCoreApplication::processEvents();
    page->repaint();
  }
  page.reset();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_ScrolledFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts the paints a widget receives.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A scroll through the whole list in 200 steps (each a jump: every row in sight is another
// server's), each step followed by a plain frame of the same window. The UI thread's time of the
// step (the scroll bar moved, the rows bound, the events it posted and its frame drawn) and of the
// frame alone are taken one after the other, so that both meet the same load on a shared machine:
// a plain frame measured on its own, minutes apart from the steps, varied by three times between
// runs here. Also the binding alone (the scroll bar moved, before anything is drawn). Arg 2: the
// thread sleeps this many milliseconds before each step and each frame, as between a user's
// scroll steps, when the machine's other work takes the caches.
void BM_ScrollStepBesideAFrame(benchmark::State& state) {
  ensureApplication();
  Profile profile(static_cast<int>(state.range(0)));
  std::unique_ptr<ConnectPage> page = profile.open();
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("connect-scroll"));
  QScrollBar* bar = scroll->verticalScrollBar();
  // Every group made (off the UI thread) and laid out, and the rows made ahead in idle turns.
  while (!page->homeList().current() || page->homeList().rowList().makingSpares() ||
         bar->maximum() < profile.count * 30) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QCoreApplication::processEvents();
  PaintCount viewportPaints(scroll->viewport());
  constexpr int kSteps = 200;
  const int maximum = bar->maximum();
  const int gapMs = static_cast<int>(state.range(1));
  double stepMs = 0;
  double bindMs = 0;
  double frameMs = 0;
  int steps = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) {
      if (gapMs > 0) QThread::msleep(static_cast<unsigned long>(gapMs));
      const double start = threadCpuMs();
      bar->setValue(maximum * (i + 1) / kSteps);
      bindMs += threadCpuMs() - start;
      QCoreApplication::processEvents();
      stepMs += threadCpuMs() - start;
      if (gapMs > 0) QThread::msleep(static_cast<unsigned long>(gapMs));
      const double plain = threadCpuMs();
      page->repaint();
      frameMs += threadCpuMs() - plain;
      ++steps;
    }
    state.PauseTiming();
    bar->setValue(0);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["step_ms"] = stepMs / steps;
  state.counters["bind_ms"] = bindMs / steps;
  state.counters["frame_ms"] = frameMs / steps;
  state.counters["ratio"] = frameMs > 0 ? stepMs / frameMs : 0;
  // Two per step: the step's own frame and the plain one (more: the step drew twice).
  state.counters["paints_per_step"] = double(viewportPaints.paints) / steps;
  page.reset();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_ScrollStepBesideAFrame)
    ->Args({10000, 0})
    ->Args({10000, 8})
    ->Args({100000, 0})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

std::map<std::string, double> batchFigures;  // "batch", "frame" -> UI thread ms, 10,000 servers

// Arg 1: a latency batch published on the bus, then the frame; arg 0: the frame alone.
void BM_LatencyBatchOnThePage(benchmark::State& state) {
  ensureApplication();
  static Profile* profile = new Profile(10000);
  AppEventBus bus(*profile->preferences);
  std::unique_ptr<ConnectPage> page = profile->open(&bus);
  const bool batches = state.range(0) == 1;
  std::int64_t next = 1;
  double cpu = 0;
  for (auto _ : state) {
    const double before = threadCpuMs();
    if (batches) {
      std::vector<std::pair<std::int64_t, PingBatchResult>> results;
      for (int i = 0; i < 5; ++i)
        results.emplace_back(next++, PingBatchResult{false, 10000, QStringLiteral("refused")});
      bus.updatePingResults(results);
    }
    QCoreApplication::processEvents();
    page->repaint();
    cpu += threadCpuMs() - before;
  }
  const double perRound = cpu / double(state.iterations());
  state.counters["ui_cpu_ms"] = perRound;
  batchFigures[batches ? "batch" : "frame"] = perRound;
  page.reset();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_LatencyBatchOnThePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
  ensureApplication();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (batchFigures.count("batch") && batchFigures.count("frame") && batchFigures["frame"] > 0) {
    std::cout << "A latency batch on the connect page, 10,000 servers: " << batchFigures["batch"]
              << " ms of the UI thread, a drawn frame alone: " << batchFigures["frame"] << " ms, ratio "
              << batchFigures["batch"] / batchFigures["frame"] << "\n";
  }
  benchmark::Shutdown();
  return 0;
}
