// The application's path for a 10,000-link subscription body (Base64 of mixed protocols and
// transports, IPv6 hosts, names in several scripts): first the library decodes the body
// (decodeSubscriptionText), then it converts the decoded text into outbounds
// (convertShareLinksToXrayJson), both through the core library's C entry points with the request
// written as the application writes it (reply allocated, read and freed). Beside it, a floor set by
// Python's standard library doing only part of the work: Base64-decoding the same body and
// splitting each URL into its parts. A second pair: converting a JSON body of outbounds, beside
// Python's json.loads of the same text. At the end it prints how many times faster the library is.
//
// Both sides are measured in CPU time of the working thread, so that a machine busy with other
// work disturbs the comparison as little as it can, and the repetitions of the two sides are
// interleaved. The summary gives the best and the median repetition of each side and the ratios
// of both.

#include "base64.h"
#include "json_input.h"
#include "python_floor.h"
#include "realistic_subscription.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

// The library's two exported functions (c_entry.cpp, built into this program).
extern "C" char* CGoInvoke(char* request);
extern "C" void CGoFree(char* reply);

namespace {

constexpr int kLinks = 10000;

std::string subscriptionBody(int links) { return tovik::corelib::encodeBase64(tovik::bench::realisticLinks(links)); }

// A JSON body of outbounds, as some providers serve instead of links: the outbounds the library
// makes of the same links, in a document with two spaces of indentation.
std::string jsonOutboundsBody(int links);

// The request as the application writes it: two spaces of indentation, the payload's text escaped.
std::string request(const char* method, const std::string& text) {
  using tovik::corelib::Json;
  return Json{{"apiVersion", 3}, {"method", method}, {"payload", {{"text", text}}}}.dump(2);
}

// One call through the C entry points; the reply's text, or nothing when the call failed.
std::optional<std::string> call(std::string& requestText, bool keep) {
  static const std::string expectedStart = R"({"success":true)";
  char* reply = CGoInvoke(requestText.data());
  // The caller reads the reply before freeing it; a failed call would measure nothing.
  if (reply == nullptr || std::strncmp(reply, expectedStart.c_str(), expectedStart.size()) != 0) {
    if (reply != nullptr) std::cerr << std::string_view(reply).substr(0, 300) << "\n";
    CGoFree(reply);
    return std::nullopt;
  }
  benchmark::DoNotOptimize(reply);
  std::string text = keep ? std::string(reply) : std::string("ok");
  CGoFree(reply);
  return text;
}

std::string decodedText(const std::string& body) {
  std::string decodeRequest = request("decodeSubscriptionText", body);
  const auto reply = call(decodeRequest, true);
  if (!reply) return {};
  return tovik::corelib::Json::parse(*reply)["data"]["text"].get<std::string>();
}

std::string jsonOutboundsBody(int links) {
  std::string convert = request("convertShareLinksToXrayJson", tovik::bench::realisticLinks(links));
  const auto reply = call(convert, true);
  if (!reply) return {};
  return tovik::corelib::Json::parse(*reply)["data"].dump(2);
}

// Both calls of the application's path. The conversion's request holds the decoded text, the
// same in every round, so it is written once.
void BM_DecodeThenConvert(benchmark::State& state) {
  const std::string body = subscriptionBody(static_cast<int>(state.range(0)));
  std::string decodeRequest = request("decodeSubscriptionText", body);
  const std::string decoded = decodedText(body);
  std::string convertRequest = request("convertShareLinksToXrayJson", decoded);
  // Every link must become an outbound, or the measure would flatter the library.
  const auto outbounds = call(convertRequest, true);
  if (decoded.empty() || !outbounds ||
      tovik::corelib::Json::parse(*outbounds)["data"]["outbounds"].size() != static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError("the body did not convert link for link");
    return;
  }
  for (auto _ : state) {
    if (!call(decodeRequest, false) || !call(convertRequest, false)) {
      state.SkipWithError("a call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeThenConvert)->Arg(kLinks)->Unit(benchmark::kMillisecond);

// The decoding call alone, and the conversion of an outbounds document.
void BM_DecodeOnly(benchmark::State& state) {
  std::string decodeRequest = request("decodeSubscriptionText", subscriptionBody(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    if (!call(decodeRequest, false)) {
      state.SkipWithError("a call failed");
      break;
    }
  }
}
BENCHMARK(BM_DecodeOnly)->Arg(kLinks)->Unit(benchmark::kMillisecond);

void BM_ConvertJsonOutboundsBody(benchmark::State& state) {
  std::string convertRequest =
      request("convertShareLinksToXrayJson", jsonOutboundsBody(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    if (!call(convertRequest, false)) {
      state.SkipWithError("a call failed");
      break;
    }
  }
}
BENCHMARK(BM_ConvertJsonOutboundsBody)->Arg(kLinks)->Unit(benchmark::kMillisecond);

// How the conversion grows with the text: 20,000 and 40,000 links in one call, timed in the
// working thread's CPU time, with the page faults of a call (memory touched for the first time).
// Twice the links should cost twice the time; the summary prints the ratio.
std::map<std::int64_t, double> growthMs;

void BM_ConvertGrowth(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  std::string convertRequest = request("convertShareLinksToXrayJson", tovik::bench::realisticLinks(links));
  long faults = 0;
  double cpuMs = 0;
  for (auto _ : state) {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    if (!call(convertRequest, false)) {
      state.SkipWithError("a call failed");
      break;
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    faults += after.ru_minflt - before.ru_minflt;
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    cpuMs += ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
  }
  const auto calls = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["page_faults_per_call"] = static_cast<double>(faults) / calls;
  auto& best = growthMs[links];
  best = best == 0 ? cpuMs / calls : std::min(best, cpuMs / calls);
  state.SetItemsProcessed(state.iterations() * links);
}
BENCHMARK(BM_ConvertGrowth)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A Python process that times one round of decoding and splitting each time it is asked, so
// that its start-up is never counted.
constexpr const char* kPythonDecodeAndSplit = R"(
import base64, sys, time, urllib.parse
body = open(sys.argv[1], "rb").read()
for _ in sys.stdin:
    start = time.thread_time()
    text = base64.b64decode(body).decode("utf-8")
    for line in text.splitlines():
        urllib.parse.urlsplit(line)
    print(time.thread_time() - start, flush=True)
)";

void BM_PythonFloorDecodeAndSplit(benchmark::State& state) {
  bench::runPython(state, kPythonDecodeAndSplit, subscriptionBody(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PythonFloorDecodeAndSplit)->Arg(kLinks)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PythonJsonLoads(benchmark::State& state) {
  bench::runPython(state, bench::kPythonJsonLoads, jsonOutboundsBody(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PythonJsonLoads)->Arg(kLinks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::runComparing(
      argc, argv,
      {{{"BM_DecodeThenConvert", "BM_PythonFloorDecodeAndSplit"}, "Base64 body, decode then convert"},
       {{"BM_ConvertJsonOutboundsBody", "BM_PythonJsonLoads"}, "JSON outbounds body"}});
  if (growthMs.count(20000) != 0 && growthMs.count(40000) != 0) {
    std::cout << "Conversion of 20,000 and of 40,000 links in one call, best CPU time per call: " << growthMs[20000]
              << " ms and " << growthMs[40000] << " ms, " << growthMs[40000] / growthMs[20000]
              << " times as long for twice the links (linear: 2)\n";
  }
  return result;
}
