// The servers page with 100,000 stored servers (60,000 in a subscription, 40,000 added by hand)
// in a temporary database: opening it, scrolling the active group from top to bottom and the
// group list, and typing a search text. A 1-ms timer on the UI thread measures how long the
// window is held up: `longest_stall_ms` is the longest gap between two of its ticks less the
// interval, `mean_gap_ms` the mean gap (1 when nothing ever holds the thread), `longest_busy_ms`
// the most the UI thread itself worked between two ticks (on a loaded machine a stall also holds
// the time the thread waited for a core). The idle page is the reference for the machine's own
// stalls.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>
#include <functional>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_browser.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/server_search_bar.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/servers/rows/lazy_server_list.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "idle_coordinator.h"
#include "ui_stalls.h"

namespace {

using namespace tovik;

constexpr int kSubscriptionServers = 60000;
constexpr int kManualServers = 40000;

using bench::drive;
using bench::runUntil;
using bench::threadCpuMs;

// Finds which events held the thread long (set TOVIK_BENCH_SLOWEST to the milliseconds from
// which an event is printed; 30 when set without a number).
class SlowestEvent : public QApplication {
 public:
  // The events that took the thread half a millisecond or more since the stall monitor's last tick.
  static inline QStringList sinceTick;
  static inline int eventsSinceTick = 0;
  static inline double cpuSinceTick = 0;
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuMs();
    const QByteArray what = receiver->metaObject()->className() + QByteArray(" ") + receiver->objectName().toUtf8();
    const int type = event->type();
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    const qint64 took = clock.elapsed();
    static const int threshold = [] {
      bool ok = false;
      const int ms = qEnvironmentVariableIntValue("TOVIK_BENCH_SLOWEST", &ok);
      return ok ? ms : 30;
    }();
    const double cpu = threadCpuMs() - cpuBefore;
    if (took > threshold && qEnvironmentVariableIsSet("TOVIK_BENCH_SLOWEST")) {
      // Wall time far above the thread's own time: the thread waited (for a core, a lock, a page).
      fprintf(stderr, "slow event %d to %s: %lld ms (%.1f ms on the thread)\n", type, what.constData(),
              static_cast<long long>(took), cpu);
    }
    ++eventsSinceTick;
    cpuSinceTick += cpu;
    if (cpu >= 0.5 && qEnvironmentVariableIsSet("TOVIK_BENCH_SLOWEST"))
      sinceTick.push_back(QStringLiteral("%1 %2: %3 ms").arg(type).arg(QString::fromUtf8(what)).arg(cpu, 0, 'f', 1));
    return handled;
  }

 private:
  int depth_ = 0;
};

QApplication& ensureApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_servers_page_large";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the program ends without tearing the window system down under the pages.
  static SlowestEvent* application = new SlowestEvent(argc, argv);
  return *application;
}

// The stall monitor of every run; with TOVIK_BENCH_SLOWEST set, a tick after a busy stretch
// prints the events that took the thread.
class StallMonitor : public bench::StallMonitor {
 public:
  StallMonitor() {
    onTick = [](double busy) {
      if (busy > 8 && qEnvironmentVariableIsSet("TOVIK_BENCH_SLOWEST")) {
        fprintf(stderr, "busy %.1f ms, %d events %.1f ms: %s\n", busy, SlowestEvent::eventsSinceTick,
                SlowestEvent::cpuSinceTick, qPrintable(SlowestEvent::sinceTick.join(QStringLiteral(", "))));
      }
      SlowestEvent::sinceTick.clear();
      SlowestEvent::eventsSinceTick = 0;
      SlowestEvent::cpuSinceTick = 0;
    };
  }
};

QCoro::Task<void> storeServers(AppDatabase* db) {
  auto subscription = SubscriptionCompanion::insert(QStringLiteral("Large subscription"), QStringLiteral("https://s"),
                                                    QDateTime::currentDateTime());
  const std::int64_t subId = co_await SubscriptionDao(*db).insertRow(subscription);
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(kSubscriptionServers + kManualServers);
  for (int i = 0; i < kSubscriptionServers + kManualServers; ++i) {
    const bool manual = i >= kSubscriptionServers;
    auto row = CoreConfigCompanion::insert(QStringLiteral("server %1").arg(i), QStringLiteral("outbound"),
                                           QStringLiteral("vless,tcp,reality"), 100 + i % 900, manual ? 0 : subId);
    row.data = std::optional<QString>(QStringLiteral("eyJvdXRib3VuZHMiOlt7InByb3RvY29sIjoidmxlc3MifV19"));
    rows.push_back(std::move(row));
  }
  co_await db->transaction(
      [&rows](Transaction& tx) -> QCoro::Task<void> { co_await CoreConfigDao(tx).insertAssetRows(std::move(rows)); });
}

// The stored servers and the services over them, made once for every benchmark.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<PreferencesKey> prefs;
  std::unique_ptr<AppEventBus> bus;
  std::unique_ptr<ConnectionCoordinator> coordinator;

  Fixture() {
    db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
    QCoro::waitFor(storeServers(db.get()));
    prefs = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    bus = std::make_unique<AppEventBus>(*prefs);
    coordinator = std::make_unique<ConnectionCoordinator>(*db, bench::idleCoordinator());
  }
};

Fixture& fixture() {
  ensureApplication();
  static Fixture* made = new Fixture;
  return *made;
}

// The page in a wide window, loaded with its first group's rows shown.
struct OpenPage {
  QWidget window;
  ServersPage* page = nullptr;

  explicit OpenPage(Fixture& f) {
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    ServersPageServices services;
    services.database = f.db.get();
    services.coordinator = f.coordinator.get();
    services.preferences = f.prefs.get();
    services.bus = f.bus.get();
    page = new ServersPage(services);
    layout->addWidget(page);
    window.show();
  }
  bool loaded() const {
    return page->controller().state().ready && page->groups().current() &&
           page->browser().groupView()->list()->rowCount() > 0 &&
           page->controller().state().servers().size() ==
               static_cast<std::size_t>(kSubscriptionServers + kManualServers);
  }
};

void report(benchmark::State& state, const StallMonitor& monitor) {
  state.counters["longest_stall_ms"] = monitor.longestStallMs();
  state.counters["mean_gap_ms"] = monitor.meanGapMs();
  state.counters["longest_busy_ms"] = monitor.longestBusyMs();
}

// The reference: the loaded page left alone, so the stalls the machine itself causes (other
// programs holding the cores) show beside the page's own.
void BM_IdleServersPage(benchmark::State& state) {
  Fixture& f = fixture();
  OpenPage open(f);
  if (!runUntil([&] { return open.loaded(); })) {
    state.SkipWithError("the page did not load");
    return;
  }
  StallMonitor monitor;
  for (auto _ : state) {
    monitor.start();
    drive(40, [step = 0]() mutable { return ++step < 50; });
    monitor.stop();
  }
  report(state, monitor);
}
BENCHMARK(BM_IdleServersPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenServersPage(benchmark::State& state) {
  Fixture& f = fixture();
  StallMonitor monitor;
  for (auto _ : state) {
    monitor.start();
    {
      OpenPage open(f);
      if (!runUntil([&] { return open.loaded(); })) state.SkipWithError("the page did not load");
    }
    runUntil([] { return true; });
    monitor.stop();
  }
  report(state, monitor);
}
BENCHMARK(BM_OpenServersPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScrollServersPage(benchmark::State& state) {
  Fixture& f = fixture();
  OpenPage open(f);
  if (!runUntil([&] { return open.loaded(); })) {
    state.SkipWithError("the page did not load");
    return;
  }
  StallMonitor monitor;
  for (auto _ : state) {
    monitor.start();
    // The active group from top to bottom in 400 steps, then the group list.
    QScrollBar* rows = open.page->browser().groupView()->list()->verticalScrollBar();
    rows->setValue(0);
    int step = 0;
    drive(4, [&] {
      rows->setValue(rows->maximum() * ++step / 400);
      return step < 400;
    });
    QScrollBar* groups = open.page->browser().listScroll()->verticalScrollBar();
    step = 0;
    drive(4, [&] {
      groups->setValue(groups->maximum() * ++step / 20);
      return step < 20;
    });
    monitor.stop();
  }
  report(state, monitor);
}
BENCHMARK(BM_ScrollServersPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FilterServersPage(benchmark::State& state) {
  Fixture& f = fixture();
  OpenPage open(f);
  if (!runUntil([&] { return open.loaded(); })) {
    state.SkipWithError("the page did not load");
    return;
  }
  QLineEdit* field = open.page->browser().searchBar()->field();
  StallMonitor monitor;
  for (auto _ : state) {
    monitor.start();
    // Typed one key every 40 ms, as a quick typist does, then cleared.
    const QString text = QStringLiteral("server 4242");
    int typed = 0;
    drive(40, [&] {
      field->setText(text.left(++typed));
      return typed < text.size();
    });
    if (!runUntil([&] { return open.page->groups().current(); })) state.SkipWithError("the search did not finish");
    field->clear();
    runUntil([&] { return open.page->groups().current(); });
    monitor.stop();
  }
  report(state, monitor);
}
BENCHMARK(BM_FilterServersPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
