// Converting a 10,000-link subscription body (Base64, mixed protocols) into outbounds, through
// the core library's C entry points as the application calls them (request text in, reply
// allocated, read and freed), side by side with a floor set by Python's standard library doing
// only part of the work: Base64-decoding the same body and splitting each URL into its parts. At
// the end it prints how many times faster the library is.
//
// Both sides are measured in CPU time of the working thread, so that a machine busy with other
// work disturbs the comparison as little as it can, and the repetitions of the two sides are
// interleaved. The summary gives the best and the median repetition of each side and the ratios
// of both.

#include "base64.h"
#include "json_input.h"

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
#include <string>
#include <vector>

extern char** environ;

// The library's two exported functions (c_entry.cpp, built into this program).
extern "C" char* CGoInvoke(char* request);
extern "C" void CGoFree(char* reply);

namespace {

constexpr int kLinks = 10000;

std::string subscriptionBody(int links) {
  const char* const kTemplates[] = {
      "vless://b831381d-6324-4d53-ad4f-8cda48b30811@node{}.example.com:443?encryption=none&flow=xtls-rprx-vision&"
      "security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba8&"
      "type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Node%20{}",
      "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@node{}.example.com:8443?encryption=auto&type=ws&path=%2Fws&"
      "host=cdn.example.com&security=tls&sni=cdn.example.com#ws%20{}",
      "trojan://password{}@node{}.example.com:443?type=grpc&serviceName=svc&sni=t.example.org#Trojan%20{}",
      "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@198.51.100.{}:8388#SS%20{}",
      "hysteria2://pw{}@node{}.example.com:443?sni=hy.example.com&obfs=salamander&obfs-password=s#hy{}",
  };
  std::string body;
  for (int i = 0; i < links; ++i) {
    std::string line = kTemplates[i % 5];
    for (std::size_t at; (at = line.find("{}")) != std::string::npos;) line.replace(at, 2, std::to_string(i % 250));
    body += line + "\n";
  }
  return tovik::corelib::encodeBase64(body);
}

std::string convertRequest(const std::string& body) {
  using tovik::corelib::Json;
  return Json{{"apiVersion", 3}, {"method", "convertShareLinksToXrayJson"}, {"payload", {{"text", body}}}}.dump(2);
}

void BM_ConvertSubscriptionBody(benchmark::State& state) {
  std::string request = convertRequest(subscriptionBody(static_cast<int>(state.range(0))));
  const std::string expectedStart = R"({"success":true)";
  for (auto _ : state) {
    char* reply = CGoInvoke(request.data());
    // The caller reads the reply before freeing it; a failed conversion would measure nothing.
    if (reply == nullptr || std::strncmp(reply, expectedStart.c_str(), expectedStart.size()) != 0) {
      CGoFree(reply);
      state.SkipWithError("the conversion failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
    CGoFree(reply);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertSubscriptionBody)->Arg(kLinks)->Unit(benchmark::kMillisecond);

// A Python process that times one round of decoding and splitting each time it is asked, so
// that its start-up is never counted.
constexpr const char* kPythonFloor = R"(
import base64, sys, time, urllib.parse
body = open(sys.argv[1], "rb").read()
for _ in sys.stdin:
    start = time.thread_time()
    text = base64.b64decode(body).decode("utf-8")
    for line in text.splitlines():
        urllib.parse.urlsplit(line)
    print(time.thread_time() - start, flush=True)
)";

class PythonFloor {
 public:
  explicit PythonFloor(const std::string& body) {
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
                               const_cast<char*>(kPythonFloor), file_.data(), nullptr};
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

void BM_PythonFloorDecodeAndSplit(benchmark::State& state) {
  PythonFloor python(subscriptionBody(static_cast<int>(state.range(0))));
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
BENCHMARK(BM_PythonFloorDecodeAndSplit)->Arg(kLinks)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps the CPU time per iteration of each repetition of each benchmark besides printing it (for
// the Python floor, the manual time is the CPU time Python reported).
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const double time = name == "BM_PythonFloorDecodeAndSplit" ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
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
  const auto library = reporter.perIteration.find("BM_ConvertSubscriptionBody");
  const auto python = reporter.perIteration.find("BM_PythonFloorDecodeAndSplit");
  if (library != reporter.perIteration.end() && python != reporter.perIteration.end()) {
    const Summary lib = summarise(library->second);
    const Summary py = summarise(python->second);
    if (lib.best > 0 && lib.median > 0) {
      std::cout << "CPU time per body over " << library->second.size() << " and " << python->second.size()
                << " repetitions: core library best " << lib.best << " ms, median " << lib.median
                << " ms; Python floor best " << py.best << " ms, median " << py.median << " ms; the library is "
                << py.best / lib.best << "x faster (best against best), " << py.median / lib.median
                << "x (median against median)\n";
    }
  }
  benchmark::Shutdown();
  return 0;
}
