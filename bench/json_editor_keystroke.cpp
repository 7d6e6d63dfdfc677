// Typing into the real JSON editor widget (offscreen) holding a configuration of about 5 MB:
// the UI thread's time per keystroke, from the key press to the repaint (the editor hands its
// text to the controller, the state holder asks for completions, the strip and the code editor
// are drawn). A second benchmark measures the UI thread's time when the syntax check runs after
// the typing pauses. The goal for both is one frame, 16 ms; the summary prints the figures
// beside it, and beside a bare code editor (same component, same colouring, same text, none of
// our code) typing the same keys and pausing the same way: what the component alone costs. Times are the UI
// thread's CPU time (the wall clock of a loaded machine mostly measures waiting for a core).
#include "offscreen_typing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "pages/shared/widgets/json_editing_controller.h"
#include "pages/shared/widgets/json_editor.h"

namespace {

using namespace tovik;

constexpr double kFrameMs = 16.0;

using bench::threadCpuMs;

// One editor on the large document with the caret just after the "v" of a protocol value in the
// middle of the text, where completion answers. The document is open once its tokens, indexed
// on a worker, are in and suggestions show, and the editor has then stood idle for half a second;
// the longest the UI thread was busy at one time while that happened is kept as
// `openingLongestMs`.
struct EditorOnLargeDocument {
  JsonEditingController controller;
  std::unique_ptr<AppJsonEditor> editor;
  double openingLongestMs = 0;

  EditorOnLargeDocument() {
    bench::offscreenApplication();
    qsizetype at = 0;
    controller.setText(bench::largeJsonConfigurationWithCaretPlace(&at));
    editor = std::make_unique<AppJsonEditor>(&controller, AppJsonEditor::Inputs{});
    editor->resize(900, 700);
    editor->show();
    QApplication::setActiveWindow(editor.get());
    editor->codeEditor()->setFocus();
    controller.setSelection(at, at);
    QElapsedTimer clock;
    clock.start();
    do {
      const double start = threadCpuMs();
      QApplication::processEvents();
      openingLongestMs = std::max(openingLongestMs, threadCpuMs() - start);
      QThread::msleep(2);
    } while (editor->cubit().state().completions.empty() && clock.elapsed() < 60000);
    // The suggestions show once the strip they came with is laid out and drawn, which the
    // opening pays for, not the first key.
    const double start = threadCpuMs();
    QApplication::processEvents();
    editor->repaint();
    openingLongestMs = std::max(openingLongestMs, threadCpuMs() - start);
    // A user reads the opened document before the first key: what the editor finishes in that
    // pause (the widest line's room, measured on a worker; the first syntax check) happens in
    // turns of the opening, each counted in its longest stretch, not in the first key.
    clock.restart();
    while (clock.elapsed() < 500) {
      const double turn = threadCpuMs();
      QApplication::processEvents();
      openingLongestMs = std::max(openingLongestMs, threadCpuMs() - turn);
      QThread::msleep(2);
    }
  }

  double key(bool takeBack) { return bench::typeLetterOrTakeItBack(editor->codeEditor(), editor.get(), takeBack); }
};

EditorOnLargeDocument& editorOnLargeDocument() {
  // Left to the end of the process like the application: widgets destroyed after it would crash.
  static auto* instance = new EditorOnLargeDocument;
  return *instance;
}

std::map<std::string, std::vector<double>> worst;
// Every key of the editor's and the bare component's runs, in order: the first keys after the
// opening, and where the longest falls, are printed with the summary.
std::map<std::string, std::vector<double>> keys;

void BM_EditorKeystroke(benchmark::State& state) {
  auto& fixture = editorOnLargeDocument();
  bool typed = false;
  double longest = 0;
  for (auto _ : state) {
    const double ms = fixture.key(typed);
    typed = !typed;
    longest = std::max(longest, ms);
    keys["editor"].push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  if (fixture.editor->cubit().state().completions.empty()) state.SkipWithError("no suggestions were offered");
  state.counters["longest_ms"] = longest;
  worst["BM_EditorKeystroke"].push_back(longest);
}
BENCHMARK(BM_EditorKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_BareCodeEditorKeystroke(benchmark::State& state) {
  QsciScintilla& code = bench::BareCodeEditor::instance().code;
  bool typed = false;
  double longest = 0;
  for (auto _ : state) {
    const double ms = bench::typeLetterOrTakeItBack(&code, &code, typed);
    typed = !typed;
    longest = std::max(longest, ms);
    keys["bare code component"].push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["longest_ms"] = longest;
  worst["BM_BareCodeEditorKeystroke"].push_back(longest);
}
BENCHMARK(BM_BareCodeEditorKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// A key, then a pause past the check's delay without running the event loop, then the event
// loop: what the UI thread does when the check's timer fires (and `painted` is drawn). `type`
// types the key given whether the last one was typed (then it takes it back).
void measureAfterPause(benchmark::State& state, const char* name, QWidget& painted,
                       const std::function<void(bool typed)>& type) {
  bool typed = false;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    type(typed);
    typed = !typed;
    QThread::msleep(320);
    state.ResumeTiming();
    const double start = threadCpuMs();
    QApplication::processEvents();
    painted.repaint();
    // A check that runs off the UI thread comes back with its result: that, too, is UI time.
    for (int i = 0; i < 50; ++i) {
      QThread::msleep(2);
      QApplication::processEvents();
    }
    const double ms = threadCpuMs() - start;
    longest = std::max(longest, ms);
    state.SetIterationTime(std::max(ms, 0.0) / 1000);
  }
  state.counters["longest_ms"] = longest;
  worst[name].push_back(longest);
}

void BM_EditorSyntaxCheckAfterPause(benchmark::State& state) {
  auto& fixture = editorOnLargeDocument();
  measureAfterPause(state, "BM_EditorSyntaxCheckAfterPause", *fixture.editor,
                    [&fixture](bool typed) { fixture.key(typed); });
}
BENCHMARK(BM_EditorSyntaxCheckAfterPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The reference for the pause: the bare component, the same key, pause and event loop.
void BM_BareCodeEditorAfterPause(benchmark::State& state) {
  QsciScintilla& code = bench::BareCodeEditor::instance().code;
  measureAfterPause(state, "BM_BareCodeEditorAfterPause", code,
                    [&code](bool typed) { bench::typeLetterOrTakeItBack(&code, &code, typed); });
}
BENCHMARK(BM_BareCodeEditorAfterPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  bench::offscreenApplication();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::cout << "Opening the document until suggestions show: longest UI-thread CPU stretch "
            << editorOnLargeDocument().openingLongestMs << " ms (the text's tokens are indexed on a worker)\n";
  for (const auto& [name, typed] : keys) {
    if (typed.size() < 3) continue;
    const auto longest = std::max_element(typed.begin(), typed.end());
    std::cout << name << " keys: first three " << typed[0] << " " << typed[1] << " " << typed[2] << " ms; the longest, "
              << *longest << " ms, was key " << (longest - typed.begin()) << " of " << typed.size() << "\n";
  }
  for (const auto& [name, values] : worst) {
    std::cout << name << ": longest UI-thread CPU stretch " << *std::max_element(values.begin(), values.end())
              << " ms (goal " << kFrameMs << " ms, one frame)\n";
  }
  benchmark::Shutdown();
  return 0;
}
