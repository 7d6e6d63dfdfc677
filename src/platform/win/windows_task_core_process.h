#pragma once

// The core process on Windows: the application runs as the ordinary user, so it never starts
// the core itself. Once, with the user's consent, the core launcher registers two scheduled
// tasks with the highest rights; from then on a start writes the core's command line into the
// arguments file and runs the start task, and a stop terminates the core directly or through
// the stop task. Every operation blocks; the application runs them on background workers.
//
// The system tools it relies on (schtasks, the elevation prompt, the process snapshot and the
// stop of named processes) come in as CoreTaskSystem, so tests can stand in for them.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/adapters/core_process_driver.h"
#include "platform/win/win_process.h"

namespace tovik::win {

struct SchtasksResult {
  std::uint32_t exitCode = 0;
  std::string output;  // raw bytes
  std::string error;   // raw bytes
};

struct CoreTaskSystem {
  // Runs the system's schtasks.exe with the arguments and waits for it.
  std::function<SchtasksResult(const std::vector<std::wstring>& arguments)> schtasks;
  // Starts the program through the elevation prompt and waits for its exit code.
  std::function<std::uint32_t(const std::wstring& program, const std::vector<std::wstring>& arguments,
                              std::uint32_t timeoutMs)>
      runElevatedAndWait;
  // The ids of the running processes with that image name, in snapshot order, whoever runs them.
  std::function<std::vector<Pid>(const std::wstring& exeName)> namedPids;
  // The ids of this profile's running cores (those that carry its marks), in snapshot order.
  std::function<std::vector<Pid>()> corePids;
  // Ends every core of this profile, with the elevated fallback when access is denied.
  std::function<void(const std::function<void()>& elevatedFallback)> stopCores;
  std::function<std::wstring()> systemDirectory;
  // How long a start waits for a new core, and how often it looks.
  std::chrono::microseconds startBudget{5000000};
  std::chrono::milliseconds startPoll{100};
};

// The real tools of this system, for the cores that carry these marks.
CoreTaskSystem systemCoreTaskSystem(const CoreMarks& marks);

// Runs the system directory's schtasks.exe and collects its exit code and both outputs.
SchtasksResult runSchtasks(const std::vector<std::wstring>& arguments);

class WindowsTaskCoreProcess : public CoreProcessDriver {
 public:
  // `filesDirectory` is the application-support folder that holds the task folder.
  WindowsTaskCoreProcess(std::wstring filesDirectory, CoreTaskSystem system);

  std::u16string exeName() const override { return portable(exeName_); }
  std::vector<std::uint64_t> findPids() override;
  // Starts the core through the start task and returns the new core's process id. A start
  // that fails after the tasks were verified is repeated once with full verification.
  std::uint64_t start(const std::u16string& corePath, const std::vector<std::u16string>& arguments) override;
  // Ends every core; returns when none runs.
  void stopAll() override;
  std::shared_ptr<CoreExitWaiter> watchExit(std::uint64_t pid) override;

  // The tasks were found correct, or registered, and a start through them succeeded.
  bool tasksVerified() const { return tasksVerified_; }

  bool taskExists(const std::wstring& name) const;
  bool taskRuns(const std::wstring& name, const std::wstring& command, const std::wstring& arguments) const;
  // Ends this profile's cores with elevated rights: the stop task when it exists and no core of
  // another user, profile or installation runs (the task ends every process of the core's name),
  // else an elevated taskkill of our cores by process id.
  void elevatedStop() const;

 private:
  std::wstring taskFolder() const;
  void schtasksSync(const std::vector<std::wstring>& arguments) const;
  void ensureTasks(const std::wstring& folder, const std::wstring& launcherPath, bool verified) const;
  Pid startViaTask(const std::wstring& corePath, const std::vector<std::wstring>& arguments, bool verified) const;

  std::wstring filesDirectory_;
  CoreTaskSystem system_;
  const std::wstring exeName_ = L"TovikCore.exe";
  // Written by the start on its worker; the callers run starts one at a time.
  std::atomic<bool> tasksVerified_ = false;
};

// Writes the text as UTF-16LE with a byte-order mark, replacing the file, flushed to disk.
void writeUtf16File(const std::wstring& path, std::u16string_view text);

}  // namespace tovik::win
