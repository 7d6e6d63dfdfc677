// Tree building, the strict syntax check and completion on a configuration of about
// 5 MB. The keystroke benchmarks measure what the editor does per key: a new text with one
// character more or less, then the completion at the caret.
#include "large_json_configuration.h"
#include "python_floor.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <thread>

#include "core/tools/json_document/json_document.h"
#include "core/tools/json_document/json_syntax_check.h"
#include "core/tools/json_tokens/json_tokens.h"
#include "service/shared/json_editing/json_editing.h"

namespace {

const QString& configuration() {
  static const QString text = bench::largeJsonConfiguration();
  return text;
}

// The document's tree of values with their places in the text, as the editor, the local API and
// the configuration transfer build it to point at a value.
void BM_DocumentTree(benchmark::State& state) {
  for (auto _ : state) {
    tovik::JsonDocument document(configuration());
    benchmark::DoNotOptimize(document.nodeForPath({}));
  }
  state.SetBytesProcessed(state.iterations() * configuration().size() * 2);
}
BENCHMARK(BM_DocumentTree)->Unit(benchmark::kMillisecond);

// The whole text's token list (places and kinds; string values decoded only on request).
void BM_TokenList(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tovik::scanJsonTokens(configuration()));
  state.SetBytesProcessed(state.iterations() * configuration().size() * 2);
}
BENCHMARK(BM_TokenList)->Unit(benchmark::kMillisecond);

// The reference: Python's json.loads of the same text.
void BM_PythonJsonLoads(benchmark::State& state) {
  bench::runPython(state, bench::kPythonJsonLoads, configuration().toStdString());
}
BENCHMARK(BM_PythonJsonLoads)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SyntaxCheck(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tovik::checkJsonSyntax(configuration()));
  state.SetBytesProcessed(state.iterations() * configuration().size() * 2);
}
BENCHMARK(BM_SyntaxCheck)->Unit(benchmark::kMillisecond);

void BM_DocumentRangeByPath(benchmark::State& state) {
  const tovik::JsonPath path{std::string("outbounds"), std::int64_t{1000}, std::string("tag")};
  for (auto _ : state) {
    tovik::JsonDocument document(configuration());
    benchmark::DoNotOptimize(document.rangeForDiagnostic(tovik::JsonDiagnostic("m", std::nullopt, path)));
  }
}
BENCHMARK(BM_DocumentRangeByPath)->Unit(benchmark::kMillisecond);

// Repeated requests on one text, as when only the caret moves. The first request on a text,
// which scans all of it, is measured by BM_FirstRequest.
void BM_CompleteAtTheEnd(benchmark::State& state) {
  QString text = configuration();
  text.chop(3);
  text += ",\n  {\"protocol\": \"vl";
  benchmark::DoNotOptimize(tovik::JsonEditing::complete(text, text.size(), tovik::JsonEditorKind::raw, {}, {}));
  for (auto _ : state) {
    benchmark::DoNotOptimize(tovik::JsonEditing::complete(text, text.size(), tovik::JsonEditorKind::raw, {}, {}));
  }
}
BENCHMARK(BM_CompleteAtTheEnd)->Unit(benchmark::kMillisecond);

// Types and deletes one character before `caret` in turn; the caret stands after the string's
// last character each time, where completion answers.
void typeAndComplete(benchmark::State& state, QString text, qsizetype caret) {
  // The editor asked about the document before the first key (when the caret was placed).
  benchmark::DoNotOptimize(tovik::JsonEditing::complete(text, caret, tovik::JsonEditorKind::raw, {}, {}));
  bool typed = false;
  std::size_t suggestions = 0;
  for (auto _ : state) {
    if (typed) {
      text.remove(caret - 1, 1);
      --caret;
    } else {
      text.insert(caret, u'l');
      ++caret;
    }
    typed = !typed;
    const auto result = tovik::JsonEditing::complete(text, caret, tovik::JsonEditorKind::raw, {}, {});
    suggestions += result.size();
    benchmark::DoNotOptimize(result);
  }
  if (suggestions == 0) state.SkipWithError("no suggestions were offered");
}

void BM_KeystrokeAtTheEnd(benchmark::State& state) {
  QString text = configuration();
  text.chop(3);
  text += ",\n  {\"protocol\": \"v";
  typeAndComplete(state, text, text.size());
}
BENCHMARK(BM_KeystrokeAtTheEnd)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInTheMiddle(benchmark::State& state) {
  QString text = configuration();
  const QString protocol = QStringLiteral("\"protocol\": \"vless\"");
  const qsizetype at = text.indexOf(protocol, text.size() / 2) + protocol.size() - 5;  // just after the v
  text.remove(at, 4);
  typeAndComplete(state, text, at);
}
BENCHMARK(BM_KeystrokeInTheMiddle)->Unit(benchmark::kMillisecond);

// The first request on a thread, which has no earlier text to start from: the whole document
// is scanned, as when the editor opens it.
void BM_FirstRequest(benchmark::State& state) {
  QString text = configuration();
  text.chop(3);
  text += ",\n  {\"protocol\": \"vl";
  for (auto _ : state) {
    std::thread worker([&text] {
      benchmark::DoNotOptimize(tovik::JsonEditing::complete(text, text.size(), tovik::JsonEditorKind::raw, {}, {}));
    });
    worker.join();
  }
}
BENCHMARK(BM_FirstRequest)->Unit(benchmark::kMillisecond);

// Two texts that differ in every outbound: each request rescans nearly the whole document, as
// the first request after a document is opened or replaced does.
void BM_CompleteAfterReplacingTheText(benchmark::State& state) {
  QString first = configuration();
  first.chop(3);
  first += ",\n  {\"protocol\": \"vl";
  QString second = first;
  second.replace(QStringLiteral("\"server-"), QStringLiteral("\"server_"));
  bool odd = false;
  for (auto _ : state) {
    const QString& text = odd ? second : first;
    odd = !odd;
    benchmark::DoNotOptimize(tovik::JsonEditing::complete(text, text.size(), tovik::JsonEditorKind::raw, {}, {}));
  }
}
BENCHMARK(BM_CompleteAfterReplacingTheText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runComparing(argc, argv,
                             {{{"BM_DocumentTree", "BM_PythonJsonLoads"}, "5 MB configuration, document tree"},
                              {{"BM_TokenList", "BM_PythonJsonLoads"}, "5 MB configuration, token list"}});
}
