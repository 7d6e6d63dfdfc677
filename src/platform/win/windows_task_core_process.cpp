/*
 * Starts the core through a scheduled task and ends it again. start() calls startViaTask(), which
 * has ensureTasks() check or register the tasks, writes the arguments file, runs the start task
 * and polls for a process id that was not there before. Stops go through stopCores, with
 * elevatedStop() as the fallback for denied access. The one state carried from start to start is
 * tasksVerified_, which lets later starts skip the task check.
 */
#include "platform/win/windows_task_core_process.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/errors/errors.h"
#include "platform/win/windows_core_exit_waiter.h"
#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_argument_quoting.h"
#include "platform/win/pure/windows_paths.h"

namespace tovik::win {

namespace {

std::string narrow(const std::wstring& text) { return utf16ToUtf8(portable(text)); }

std::wstring join(const std::wstring& folder, std::u16string_view name) {
  return wide(windowsJoin(portable(folder), name));
}

std::string readSmallFile(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Decodes a console tool's text in the system's code page.
std::string fromCodePage(const std::string& bytes) {
  if (bytes.empty()) return {};
  // The first call only measures: it returns the length in UTF-16 units, without a terminator
  // because the byte count is given. The second call fills the string.
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
  return narrow(text);
}

// Reads until ReadFile fails, which on a pipe happens once all its write handles are closed.
std::string drain(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

}  // namespace

void writeUtf16File(const std::wstring& path, std::u16string_view text) {
  const std::string bytes = utf16LeWithBom(text);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) failed("CreateFile", GetLastError());
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(file);
  // Read before CloseHandle, which may replace the thread's last error.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) failed("WriteFile", error);
}

CoreTaskSystem systemCoreTaskSystem(const CoreMarks& marks) {
  CoreTaskSystem system;
  system.schtasks = &runSchtasks;
  system.runElevatedAndWait = &runElevatedAndWait;
  system.namedPids = &namedPids;
  // Each function keeps its own copy of the marks, so the returned system may outlive the
  // argument.
  system.corePids = [marks] { return ownCorePids(marks); };
  system.stopCores = [marks](const std::function<void()>& fallback) {
    stopProcesses([&marks] { return ownCorePids(marks); }, fallback);
  };
  system.systemDirectory = &systemDirectory;
  return system;
}

WindowsTaskCoreProcess::WindowsTaskCoreProcess(std::wstring filesDirectory, CoreTaskSystem system)
    : filesDirectory_(std::move(filesDirectory)), system_(std::move(system)) {}

std::wstring WindowsTaskCoreProcess::taskFolder() const { return join(filesDirectory_, kTaskFolderName); }

std::vector<std::uint64_t> WindowsTaskCoreProcess::findPids() { return system_.corePids(); }

std::shared_ptr<CoreExitWaiter> WindowsTaskCoreProcess::watchExit(std::uint64_t pid) {
  // The image name goes along with the id because Windows may give an ended core's id to another
  // program.
  return std::make_shared<WindowsCoreExitWaiter>(pid, exeName_);
}

SchtasksResult runSchtasks(const std::vector<std::wstring>& arguments) {
  const std::wstring program = systemDirectory() + L"\\schtasks.exe";
  std::vector<std::u16string> all{portable(program)};
  for (const auto& argument : arguments) all.push_back(portable(argument));
  // CreateProcessW may write into its command line, so this must be a modifiable string and not a
  // constant.
  std::wstring commandLine = wide(joinWindowsArguments(all));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    failed("CreatePipe", GetLastError());
  }
  // The pipes were made inheritable for the child's write ends; the read ends are ours alone, so
  // inheritance is switched off for them.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &process);
  const DWORD createError = GetLastError();
  // Our copies of the write ends must be closed before reading, or drain() would wait forever for
  // the end of the pipe after the tool has exited.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!created) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    failed("CreateProcess", createError);
  }
  SchtasksResult result;
  // The error pipe is read on its own thread so neither pipe can fill up and stall the tool.
  std::thread errorReader([&] { result.error = drain(errRead); });
  result.output = drain(outRead);
  errorReader.join();
  // The pipes can end shortly before the process does; without this wait the exit code could still
  // read STILL_ACTIVE (259).
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exitCode = code;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

void WindowsTaskCoreProcess::schtasksSync(const std::vector<std::wstring>& arguments) const {
  const SchtasksResult result = system_.schtasks(arguments);
  if (result.exitCode == 0) return;
  std::string joined;
  for (const auto& argument : arguments) joined += (joined.empty() ? "" : " ") + narrow(argument);
  throw StateError("schtasks " + joined + " failed: " + fromCodePage(result.error));
}

bool WindowsTaskCoreProcess::taskExists(const std::wstring& name) const {
  return system_.schtasks({L"/query", L"/tn", name}).exitCode == 0;
}

bool WindowsTaskCoreProcess::taskRuns(const std::wstring& name, const std::wstring& command,
                                      const std::wstring& arguments) const {
  const SchtasksResult result = system_.schtasks({L"/query", L"/tn", name, L"/xml"});
  // A failed query counts as a mismatch, so ensureTasks() goes on to register the tasks.
  if (result.exitCode != 0) return false;
  return taskXmlRuns(decodeTaskXml(result.output), portable(command), portable(arguments));
}

void WindowsTaskCoreProcess::ensureTasks(const std::wstring& folder, const std::wstring& launcherPath,
                                         bool verified) const {
  // Skips up to four schtasks queries. If the tasks have changed in the meantime, the start fails
  // and start() repeats it with verified set to false.
  if (verified) return;
  const std::wstring argumentsFile = join(folder, kArgumentsFileName);
  // Quoted because the path has to reach the launcher as a single argument even with spaces in it.
  // The same string serves the comparison and the new definition, so the two cannot drift apart.
  const std::wstring startArguments = wide(quoteWindowsArgument(portable(argumentsFile)));
  const std::wstring taskkill = system_.systemDirectory() + L"\\taskkill.exe";
  const std::wstring stopArguments = wide(stopTaskArguments(portable(exeName_)));
  const std::wstring startName = wide(kStartTaskName);
  const std::wstring stopName = wide(kStopTaskName);
  if (taskExists(startName) && taskExists(stopName) && taskRuns(startName, launcherPath, startArguments) &&
      taskRuns(stopName, taskkill, stopArguments)) {
    return;
  }
  const std::wstring startDefinition = join(folder, kStartTaskFileName);
  const std::wstring stopDefinition = join(folder, kStopTaskFileName);
  writeUtf16File(startDefinition, taskXml(portable(launcherPath), portable(startArguments)));
  writeUtf16File(stopDefinition, taskXml(portable(taskkill), portable(stopArguments)));
  // One elevated launcher run registers both tasks, so the user meets a single prompt. The
  // definitions must be on disk by now, since only their paths are passed.
  const std::uint32_t code = system_.runElevatedAndWait(
      launcherPath, {L"--register", startName, startDefinition, stopName, stopDefinition}, 120000);
  if (code != 0) {
    std::string message = "Windows Core task registration failed: " + std::to_string(code);
    const std::wstring errorFile = join(folder, kLaunchErrorFileName);
    if (fileExists(errorFile)) message += ": " + readSmallFile(errorFile);
    throw StateError(message);
  }
  // Exit code 0 alone is not enough: both tasks must also be visible to a query from this process.
  if (!taskExists(startName) || !taskExists(stopName)) throw StateError("Windows Core task registration failed");
}

Pid WindowsTaskCoreProcess::startViaTask(const std::wstring& corePath, const std::vector<std::wstring>& arguments,
                                         bool verified) const {
  try {
    const std::wstring folder = taskFolder();
    std::filesystem::create_directories(std::filesystem::path(folder));
    const std::wstring errorFile = join(folder, kLaunchErrorFileName);
    // A message left by an earlier start would otherwise be reported as the reason for this
    // failure.
    DeleteFileW(errorFile.c_str());
    ensureTasks(folder, join(wide(windowsParentOf(portable(corePath))), kLauncherExeName), verified);
    std::vector<std::u16string> portableArguments;
    for (const auto& argument : arguments) portableArguments.push_back(portable(argument));
    // Must be written before the task runs. The task definition names only this file, so new core
    // arguments need no new registration and no prompt.
    writeUtf16File(join(folder, kArgumentsFileName), coreArgumentsLine(portable(corePath), portableArguments));
    // Taken before the run so that a core already running is not mistaken for the new one. With 40
    // listed before and 40 and 52 after, 40 is skipped and 52 is returned.
    const std::vector<Pid> before = system_.corePids();
    schtasksSync({L"/run", L"/tn", wide(kStartTaskName)});
    const auto ran = std::chrono::steady_clock::now();
    // With the default 5 s budget and 100 ms poll this looks at most about 50 times. Each round
    // sleeps first, so the last look can fall just after the budget.
    while (std::chrono::steady_clock::now() - ran < system_.startBudget) {
      std::this_thread::sleep_for(system_.startPoll);
      for (Pid pid : system_.corePids()) {
        bool old = false;
        for (Pid b : before) old = old || b == pid;
        if (!old) return pid;
      }
    }
    std::string message = "Windows Core did not start";
    if (fileExists(errorFile)) message += ": " + readSmallFile(errorFile);
    throw StateError(message);
  } catch (...) {
    // A failed start leaves no core behind; a failure of that clean-up replaces the first one.
    system_.stopCores([this] { elevatedStop(); });
    throw;
  }
}

std::uint64_t WindowsTaskCoreProcess::start(const std::u16string& corePath,
                                            const std::vector<std::u16string>& arguments) {
  const std::wstring path = wide(corePath);
  std::vector<std::wstring> wideArguments;
  for (const auto& argument : arguments) wideArguments.push_back(wide(argument));
  const bool wasVerified = tasksVerified_;
  try {
    const Pid pid = startViaTask(path, wideArguments, wasVerified);
    tasksVerified_ = true;
    return pid;
  } catch (...) {
    // This attempt already included the full task check, so its error goes straight to the caller.
    if (!wasVerified) throw;
  }
  // The tasks may have been deleted or changed since they were verified: verify them again and
  // register them anew when needed.
  tasksVerified_ = false;
  // If this throws, the flag stays false and the next start checks the tasks again.
  const Pid pid = startViaTask(path, wideArguments, false);
  tasksVerified_ = true;
  return pid;
}

void WindowsTaskCoreProcess::stopAll() {
  system_.stopCores([this] { elevatedStop(); });
}

void WindowsTaskCoreProcess::elevatedStop() const {
  // Looked up afresh, because the cores may have ended since access was denied; with none left, no
  // task is run and no prompt appears.
  const std::vector<Pid> ours = system_.corePids();
  if (ours.empty()) return;
  bool onlyOurs = true;
  for (Pid pid : system_.namedPids(exeName_)) {
    // One foreign process is enough to rule out the stop task. With our core 40 and the named
    // processes 40 and 52, 52 is not ours, so only 40 is ended, by its id.
    onlyOurs = onlyOurs && std::find(ours.begin(), ours.end(), pid) != ours.end();
  }
  const std::wstring stopName = wide(kStopTaskName);
  if (onlyOurs && taskExists(stopName)) {
    // The run command returns once the task is started, not when the cores are gone; waiting for
    // that is left to stopCores.
    schtasksSync({L"/run", L"/tn", stopName});
    return;
  }
  // For cores 40 and 41 this builds /PID 40 /PID 41 /F, so one elevated call ends them all.
  std::vector<std::wstring> arguments;
  for (Pid pid : ours) {
    arguments.push_back(L"/PID");
    arguments.push_back(std::to_wstring(pid));
  }
  arguments.push_back(L"/F");
  const std::uint32_t code = system_.runElevatedAndWait(system_.systemDirectory() + L"\\taskkill.exe", arguments, 5000);
  // A non-zero code still counts as success when no core is left, for instance because one ended
  // by itself before taskkill reached it.
  if (code == 0 || system_.corePids().empty()) return;
  throw StateError("Elevated Core termination failed: " + std::to_string(code));
}

}  // namespace tovik::win
