#pragma once

// The core process on Windows: the application runs as the ordinary user, so it never starts
// the core itself. Once, with the user's consent, the core launcher registers two scheduled
// tasks with the highest rights; from then on a start writes the core's command line into the
// arguments file and runs the start task, and a stop terminates the core directly or through
// the stop task. Every operation blocks; callers run it on a background worker.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win_process.h"

namespace tovik::win {

struct SchtasksResult {
  std::uint32_t exitCode = 0;
  std::string output;  // raw bytes
  std::string error;   // raw bytes
};

class WindowsTaskCoreProcess {
 public:
  // `filesDirectory` is the application-support folder that holds the task folder.
  explicit WindowsTaskCoreProcess(std::wstring filesDirectory) : filesDirectory_(std::move(filesDirectory)) {}

  const std::wstring exeName = L"TovikCore.exe";

  std::vector<Pid> findPids() const { return namedPids(exeName); }

  // Starts the core through the start task and returns the new core's process id. A start
  // that fails after the tasks were verified is repeated once with full verification.
  Pid start(const std::wstring& corePath, const std::vector<std::wstring>& arguments);

  // Ends every core; completes when none runs.
  void stopAll();

  bool tasksVerified() const { return tasksVerified_; }

  // Exposed for the tests that run against the system's tools.
  SchtasksResult schtasks(const std::vector<std::wstring>& arguments) const;
  bool taskExists(const std::wstring& name) const;
  bool taskRuns(const std::wstring& name, const std::wstring& command, const std::wstring& arguments) const;
  void elevatedStop() const;

 private:
  std::wstring taskFolder() const;
  void schtasksSync(const std::vector<std::wstring>& arguments) const;
  void ensureTasks(const std::wstring& folder, const std::wstring& launcherPath, bool verified) const;
  Pid startViaTask(const std::wstring& corePath, const std::vector<std::wstring>& arguments, bool verified) const;

  std::wstring filesDirectory_;
  bool tasksVerified_ = false;
};

// Writes the text as UTF-16LE with a byte-order mark, replacing the file, flushed to disk.
void writeUtf16File(const std::wstring& path, std::u16string_view text);

}  // namespace tovik::win
