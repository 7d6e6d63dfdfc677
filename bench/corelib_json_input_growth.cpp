// The core library's depth-limited JSON input on lists of small objects from 1 MiB to 16 MiB:
// the time per byte stays flat (the fitted complexity is linear).
#include "json_input.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string smallObjects(std::size_t bytes) {
  std::string text = "[";
  for (int i = 0; text.size() < bytes; ++i) {
    if (i) text += ',';
    text += "{\"protocol\":\"vless\",\"tag\":\"n" + std::to_string(i) + "\"}";
  }
  text += ']';
  return text;
}

void BM_ParseInputJsonLinear(benchmark::State& state) {
  const std::string text = smallObjects(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tovik::corelib::parseInputJson(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseInputJsonLinear)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 16 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
