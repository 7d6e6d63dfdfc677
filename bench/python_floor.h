#pragma once

// A reference beside our own figures in the same run: a Python process doing the comparable
// work (only its timed rounds are counted, not its start-up), and the summary that prints how
// many times faster our side is. Both sides are measured in CPU time of the working thread.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

// Python's json.loads of the body, the reference for reading a JSON text.
inline constexpr const char* kPythonJsonLoads = R"(
import json, sys, time
body = open(sys.argv[1], "rb").read().decode("utf-8")
for _ in sys.stdin:
    start = time.thread_time()
    json.loads(body)
    print(time.thread_time() - start, flush=True)
)";

// A Python process that times one round each time it is asked. `script` reads the body from the
// file named by its first argument and prints the CPU seconds of one round per line it reads.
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
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script),
                               file_.data(), nullptr};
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

inline void runPython(benchmark::State& state, const char* script, const std::string& body) {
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

// Which time both sides are compared in: the working thread's CPU time, the wall clock for work
// that our side spreads over several threads (the Python script then reports wall seconds), or
// the processor time of each side's whole process, every thread (both report it as manual time):
// for work spread over threads on a machine busy with other work.
enum class Clock { cpu, wall, process };

// Keeps the time per iteration of each repetition of each benchmark besides printing it (for the
// Python floor, the manual time is the time Python reported).
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  explicit KeepingReporter(Clock clock = Clock::cpu) : clock_(clock) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const bool manual = name.rfind("BM_Python", 0) == 0 || clock_ != Clock::cpu;
      const double time = manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      perIteration[name].push_back(time);
      const auto wall = run.counters.find("wall_ms");
      if (wall != run.counters.end()) wallPerIteration[name].push_back(wall->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> perIteration;
  // The wall time of our side, for benchmarks that report it as the counter "wall_ms".
  std::map<std::string, std::vector<double>> wallPerIteration;

 private:
  Clock clock_;
};

struct Summary {
  double best;
  double median;
};

inline Summary summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return {times.front(), n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2};
}

// Runs every benchmark ten times in random order (so that a change in the machine's load falls
// on both sides alike) and prints, for each pair, ours against the reference.
inline int runComparing(int argc, char** argv,
                        const std::vector<std::pair<std::pair<const char*, const char*>, const char*>>& pairs,
                        Clock clock = Clock::cpu) {
  std::vector<char*> args = {argv[0], const_cast<char*>("--benchmark_repetitions=10"),
                             const_cast<char*>("--benchmark_enable_random_interleaving=true")};
  args.insert(args.end(), argv + 1, argv + argc);  // flags on the command line come later and win
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  KeepingReporter reporter(clock);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [names, what] : pairs) {
    const auto ours = reporter.perIteration.find(names.first);
    const auto python = reporter.perIteration.find(names.second);
    if (ours == reporter.perIteration.end() || python == reporter.perIteration.end()) continue;
    const Summary own = summarise(ours->second);
    const Summary py = summarise(python->second);
    if (own.best <= 0 || own.median <= 0) continue;
    const char* measure = clock == Clock::wall      ? ", wall time over "
                          : clock == Clock::process ? ", processor time of each whole process over "
                                                    : ", CPU time over ";
    std::cout << what << measure << ours->second.size() << " and " << python->second.size()
              << " repetitions: " << names.first << " best " << own.best << " ms, median " << own.median << " ms; "
              << names.second << " best " << py.best << " ms, median " << py.median
              << " ms; reference / ours = " << py.best / own.best << " (best against best), " << py.median / own.median
              << " (median against median)\n";
    // The time the user waits: our wall time against the reference's time (a program of one
    // thread, whose processor time is its wall time when it is not kept waiting for a core).
    const auto wall = reporter.wallPerIteration.find(names.first);
    if (wall == reporter.wallPerIteration.end() || wall->second.empty()) continue;
    const Summary ownWall = summarise(wall->second);
    if (ownWall.best <= 0 || ownWall.median <= 0) continue;
    std::cout << what << ", our wall time against the reference's time: " << names.first << " wall best "
              << ownWall.best << " ms, median " << ownWall.median
              << " ms; reference / ours = " << py.best / ownWall.best << " (best against best), "
              << py.median / ownWall.median << " (median against median)\n";
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
