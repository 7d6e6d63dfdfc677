// Tokenising, tree building and the strict syntax check on a configuration of about 5 MB.
#include <benchmark/benchmark.h>

#include <QString>

#include "core/tools/json_document/json_document.h"
#include "core/tools/json_document/json_syntax_check.h"
#include "core/tools/json_tokens/json_tokens.h"
#include "service/shared/json_editing/json_editing.h"

namespace {

QString largeConfiguration() {
  QString text = "{\"outbounds\": [\n";
  int i = 0;
  while (text.size() < 5 * 1024 * 1024) {
    if (i) text += ",\n";
    text += QStringLiteral(
                "  {\"tag\": \"server-%1\", \"protocol\": \"vless\", \"settings\": {\"vnext\": [{\"address\": "
                "\"host%1.example.com\", \"port\": 443, \"users\": [{\"id\": \"b831381d-6324-4d53-ad4f-8cda48b30811\", "
                "\"encryption\": \"none\", \"flow\": \"xtls-rprx-vision\"}]}]}, \"streamSettings\": {\"network\": "
                "\"tcp\", \"security\": \"reality\", \"realitySettings\": {\"serverName\": \"www.example.org\", "
                "\"publicKey\": \"Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw\", \"shortId\": \"6ba85179e30d4fc2\"}}}")
                .arg(i);
    ++i;
  }
  text += "\n]}";
  return text;
}

const QString& configuration() {
  static const QString text = largeConfiguration();
  return text;
}

void BM_ScanTokens(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tovik::scanJsonTokens(configuration()));
  state.SetBytesProcessed(state.iterations() * configuration().size() * 2);
}
BENCHMARK(BM_ScanTokens)->Unit(benchmark::kMillisecond);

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

void BM_CompleteAtTheEnd(benchmark::State& state) {
  QString text = configuration();
  text.chop(3);
  text += ",\n  {\"protocol\": \"vl";
  for (auto _ : state) {
    benchmark::DoNotOptimize(tovik::JsonEditing::complete(text, text.size(), tovik::JsonEditorKind::raw, {}, {}));
  }
}
BENCHMARK(BM_CompleteAtTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
