// Parsing a list of small objects from 1 MiB to 16 MiB with the application's depth-limited
// parser: the time per byte stays flat (the fitted complexity is linear). For comparison, the
// same lists parsed with a depth check in a parser callback, which grows quadratically, up to
// 1 MiB only. Last, one object of many keys beside the same keys as a flat list.
#include <benchmark/benchmark.h>

#include <string>

#include "core/tools/json.h"

namespace {

// Small objects of the kind a subscription list holds, until the text reaches `bytes`.
std::string smallObjects(std::size_t bytes) {
  std::string text = "[";
  for (int i = 0; text.size() < bytes; ++i) {
    if (i) text += ',';
    text += "{\"tag\":\"n" + std::to_string(i) + "\",\"port\":443}";
  }
  text += ']';
  return text;
}

void BM_ParseJsonLinear(benchmark::State& state) {
  const std::string text = smallObjects(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tovik::parseJson(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseJsonLinear)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 16 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ParseJsonWithDepthCallback(benchmark::State& state) {
  const std::string text = smallObjects(static_cast<std::size_t>(state.range(0)));
  const auto guard = [](int depth, tovik::Json::parse_event_t event, tovik::Json&) {
    const bool opens =
        event == tovik::Json::parse_event_t::object_start || event == tovik::Json::parse_event_t::array_start;
    if (opens && depth >= tovik::kMaxJsonDepth) throw std::runtime_error("too deep");
    return true;
  };
  for (auto _ : state) benchmark::DoNotOptimize(tovik::Json::parse(text, guard));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseJsonWithDepthCallback)
    ->RangeMultiplier(2)
    ->Range(1 << 18, 1 << 20)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// One object whose members are all different keys, 10,000 to 100,000 of them: each key is looked
// up among the members read so far, and the time per key stays flat (linear fit). The floor is the
// same keys and values as one flat list, where nothing is looked up.
std::string wideObject(int keys, bool asList) {
  std::string text(1, asList ? '[' : '{');
  for (int i = 0; i < keys; ++i) {
    if (i) text += ',';
    text += "\"server" + std::to_string(i) + "\"" + (asList ? "," : ":") + std::to_string(i);
  }
  text += asList ? ']' : '}';
  return text;
}

void BM_ParseJsonWideObject(benchmark::State& state) {
  const std::string text = wideObject(static_cast<int>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(tovik::parseJson(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseJsonWideObject)
    ->RangeMultiplier(2)
    ->Range(10000, 160000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ParseJsonWideObjectFloor(benchmark::State& state) {
  const std::string text = wideObject(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(tovik::parseJson(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseJsonWideObjectFloor)
    ->RangeMultiplier(2)
    ->Range(10000, 160000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
