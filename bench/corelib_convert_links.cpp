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
#include "realistic_subscription.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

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
  std::string convertRequest = request("convertShareLinksToXrayJson", jsonOutboundsBody(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    if (!call(convertRequest, false)) {
      state.SkipWithError("a call failed");
      break;
    }
  }
}
BENCHMARK(BM_ConvertJsonOutboundsBody)->Arg(kLinks)->Unit(benchmark::kMillisecond);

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

constexpr const char* kPythonJsonLoads = R"(
import json, sys, time
body = open(sys.argv[1], "rb").read().decode("utf-8")
for _ in sys.stdin:
    start = time.thread_time()
    json.loads(body)
    print(time.thread_time() - start, flush=True)
)";

class PythonFloor {
 public:
  PythonFloor(const char* script, const std::string& body) {
    char name[] = "/tmp/tovik-bench-body-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    close(fd);
    file_ = name;
    std::ofstream(file_, std::ios::binary) << body;
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>("-c"),
                               const_cast<char*>(script), file_.data(), nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    ask_ = fdopen(toChild[1], "w");
    answer_ = fdopen(fromChild[0], "r");
  }

  ~PythonFloor() {
    if (ask_) std::fclose(ask_);
    if (answer_) std::fclose(answer_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (!file_.empty()) std::remove(file_.c_str());
  }

  bool running() const { return pid_ > 0 && ask_ && answer_; }

  // Seconds of one round, or a negative number when Python did not answer.
  double round() {
    std::fputs("go\n", ask_);
    std::fflush(ask_);
    double seconds = -1;
    if (std::fscanf(answer_, "%lf", &seconds) != 1) return -1;
    return seconds;
  }

 private:
  std::string file_;
  pid_t pid_ = 0;
  std::FILE* ask_ = nullptr;
  std::FILE* answer_ = nullptr;
};

void runPython(benchmark::State& state, const char* script, const std::string& body) {
  PythonFloor python(script, body);
  if (!python.running()) {
    state.SkipWithError("python3 could not be started");
    return;
  }
  for (auto _ : state) {
    const double seconds = python.round();
    if (seconds < 0) {
      state.SkipWithError("python3 gave no timing");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PythonFloorDecodeAndSplit(benchmark::State& state) {
  runPython(state, kPythonDecodeAndSplit, subscriptionBody(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PythonFloorDecodeAndSplit)->Arg(kLinks)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PythonJsonLoads(benchmark::State& state) {
  runPython(state, kPythonJsonLoads, jsonOutboundsBody(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PythonJsonLoads)->Arg(kLinks)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps the CPU time per iteration of each repetition of each benchmark besides printing it (for
// the Python floor, the manual time is the CPU time Python reported).
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const double time = name.rfind("BM_Python", 0) == 0 ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      perIteration[name].push_back(time);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> perIteration;
};

struct Summary {
  double best;
  double median;
};

Summary summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return {times.front(), n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2};
}

}  // namespace

int main(int argc, char** argv) {
  // Ten repetitions of each side, run in random order, so that a change in the machine's load
  // during the run falls on both sides alike. Flags on the command line come later and win.
  std::vector<char*> args = {argv[0], const_cast<char*>("--benchmark_repetitions=10"),
                             const_cast<char*>("--benchmark_enable_random_interleaving=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto compare = [&reporter](const char* ours, const char* theirs, const char* what) {
    const auto library = reporter.perIteration.find(ours);
    const auto python = reporter.perIteration.find(theirs);
    if (library == reporter.perIteration.end() || python == reporter.perIteration.end()) return;
    const Summary lib = summarise(library->second);
    const Summary py = summarise(python->second);
    if (lib.best <= 0 || lib.median <= 0) return;
    std::cout << what << ", CPU time over " << library->second.size() << " and " << python->second.size()
              << " repetitions: core library best " << lib.best << " ms, median " << lib.median << " ms; " << theirs
              << " best " << py.best << " ms, median " << py.median << " ms; Python / library = " << py.best / lib.best
              << " (best against best), " << py.median / lib.median << " (median against median)\n";
  };
  compare("BM_DecodeThenConvert", "BM_PythonFloorDecodeAndSplit", "Base64 body, decode then convert");
  compare("BM_ConvertJsonOutboundsBody", "BM_PythonJsonLoads", "JSON outbounds body");
  benchmark::Shutdown();
  return 0;
}
