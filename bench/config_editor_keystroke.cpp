// Typing into the configuration editor page (offscreen) on a stored raw configuration of about
// 5 MB: the page as a user opens it, over a real database, with its own sharing count and the
// editor's syntax check. Measured is the UI thread's CPU time per keystroke (from the key press
// to the repaint) and, after a pause, what the UI thread does when the checks come back. The
// goal is one frame, 16 ms; the summary prints the figures beside the bare code component typing
// the same keys into the same text, which is what the component alone costs.
#include "idle_coordinator.h"
#include "offscreen_typing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "pages/advanced/config_editor/json_configuration_editor_page.h"
#include "pages/shared/widgets/json_editor.h"
#include "service/connect/raw_editor/xray_raw_db.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"

namespace {

using namespace tovik;

constexpr double kFrameMs = 16.0;

using bench::threadCpuMs;

// Lets the event loop run for `ms` (the pool's answers come back through it), then repaints: the
// longest the UI thread was busy at one time (one turn of the event loop, or the repaint).
double runEventLoopFor(int ms, QWidget* window) {
  double longest = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    const double start = threadCpuMs();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, threadCpuMs() - start);
    QThread::msleep(2);
  }
  const double start = threadCpuMs();
  window->repaint();
  return std::max(longest, threadCpuMs() - start);
}

// The page on the stored document, loaded, with the caret in the middle of the text and the
// first checks already back: where a user starts typing.
struct PageOnLargeDocument {
  QTemporaryDir folder;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<ConfigurationTransferService> transfer;
  std::unique_ptr<JsonConfigurationEditorPage> page;

  PageOnLargeDocument() {
    bench::offscreenApplication();
    db = AppDatabase::createForFile(folder.filePath(QStringLiteral("db.sqlite")));
    qsizetype at = 0;
    const QString text = bench::largeJsonConfigurationWithCaretPlace(&at);
    const std::int64_t id =
        QCoro::waitFor(CoreConfigDao(*db).insertAssetRow(XrayRawDb::configCompanion("Large", text.toStdString())));
    coordinator = std::make_unique<ConnectionCoordinator>(*db, bench::idleCoordinator());
    // The sharing count reads this database's routing-data rows; typing downloads nothing.
    transfer = std::make_unique<ConfigurationTransferService>(
        [](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
          throw StateError("No routing-data download while typing");
          co_return std::shared_ptr<GeoDataImport>();
        },
        [database = db.get()](QString name) -> QCoro::Task<std::optional<GeoDataData>> {
          co_return co_await GeoDataDao(*database).searchRowByName(std::move(name));
        });
    JsonConfigurationEditorController::Services services;
    services.database = db.get();
    services.coordinator = coordinator.get();
    services.transfer = transfer.get();
    services.geodataDirectory = folder.filePath(QStringLiteral("dat"));
    services.suggestions = []() -> QCoro::Task<std::pair<QStringList, QStringList>> { co_return {}; };
    page = std::make_unique<JsonConfigurationEditorPage>(ConfigurationKind::raw, id, services);
    page->resize(900, 900);
    page->show();
    QApplication::setActiveWindow(page.get());
    QElapsedTimer clock;
    clock.start();
    while (!page->controller().state().loaded && clock.elapsed() < 60000) runEventLoopFor(20, page.get());
    page->editor().codeEditor()->setFocus();
    page->controller().jsonField().setSelection(at, at);
    runEventLoopFor(1000, page.get());
  }

  // A page that did not load has no document to type into: its figures would mean nothing.
  bool ready() const {
    return page->controller().state().loaded && !page->controller().state().error &&
           !page->controller().jsonField().text().isEmpty();
  }

  double key(bool takeBack) { return bench::typeLetterOrTakeItBack(page->editor().codeEditor(), page.get(), takeBack); }
};

PageOnLargeDocument& pageOnLargeDocument() {
  // Left to the end of the process like the application: widgets destroyed after it would crash.
  static auto* instance = new PageOnLargeDocument;
  return *instance;
}

// The page, or none (and the benchmark skipped) when it did not load the document.
PageOnLargeDocument* loadedPage(benchmark::State& state) {
  auto& fixture = pageOnLargeDocument();
  if (fixture.ready()) return &fixture;
  state.SkipWithError("the page did not load the document");
  return nullptr;
}

struct Figures {
  std::vector<double> keystrokes;
  double longestAfterPause = 0;
};
std::map<std::string, Figures> figures;

// Keystrokes one after another (a letter, then backspace), each measured.
void measureTyping(benchmark::State& state, const std::string& name, const std::function<double(bool)>& type) {
  bool typed = false;
  for (auto _ : state) {
    const double ms = type(typed);
    typed = !typed;
    figures[name].keystrokes.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  const auto& all = figures[name].keystrokes;
  state.counters["longest_ms"] = *std::max_element(all.begin(), all.end());
}

// A keystroke, then a pause of 600 ms with the event loop running (the count and the check come
// back): the longest the UI thread was busy at one time during the pause.
void measurePauses(benchmark::State& state, const std::string& name, QWidget* window,
                   const std::function<double(bool)>& type) {
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    type(typed);
    typed = !typed;
    state.ResumeTiming();
    const double ms = runEventLoopFor(600, window);
    figures[name].longestAfterPause = std::max(figures[name].longestAfterPause, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["longest_ms"] = figures[name].longestAfterPause;
}

void BM_PageKeystroke(benchmark::State& state) {
  PageOnLargeDocument* loaded = loadedPage(state);
  if (!loaded) return;
  auto& fixture = *loaded;
  measureTyping(state, "page", [&fixture](bool takeBack) { return fixture.key(takeBack); });
}
BENCHMARK(BM_PageKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_PageKeystrokeAndPause(benchmark::State& state) {
  PageOnLargeDocument* loaded = loadedPage(state);
  if (!loaded) return;
  auto& fixture = *loaded;
  measurePauses(state, "page", fixture.page.get(), [&fixture](bool takeBack) { return fixture.key(takeBack); });
}
BENCHMARK(BM_PageKeystrokeAndPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_BareCodeEditorKeystroke(benchmark::State& state) {
  QsciScintilla& code = bench::BareCodeEditor::instance().code;
  measureTyping(state, "bare code component",
                [&code](bool takeBack) { return bench::typeLetterOrTakeItBack(&code, &code, takeBack); });
}
BENCHMARK(BM_BareCodeEditorKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  bench::offscreenApplication();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [name, f] : figures) {
    if (f.keystrokes.empty()) continue;
    const auto& k = f.keystrokes;
    const double mean = std::accumulate(k.begin(), k.end(), 0.0) / double(k.size());
    std::cout << name << ": keystroke mean " << mean << " ms, longest " << *std::max_element(k.begin(), k.end())
              << " ms, first three";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, k.size()); ++i) std::cout << ' ' << k[i];
    std::cout << " ms";
    if (f.longestAfterPause > 0)
      std::cout << "; longest busy stretch in the pause after a keystroke " << f.longestAfterPause << " ms";
    std::cout << " (goal " << kFrameMs << " ms, one frame)\n";
  }
  benchmark::Shutdown();
  return 0;
}
