/*
 * Finds, judges, starts, stops and watches Windows processes. namedPids lists processes by image
 * name, and ownCorePids narrows such a list to those that isOwnCore accepts by path, arguments and
 * user. stopProcesses works on whatever list its callback gives, ends what it may and hands the
 * rest to an elevated fallback. Process ids can be reused, so the stopping and waiting code opens
 * a handle first and then checks the id against a fresh list. Handles returned by launchElevated,
 * openNamed and createExitWatchEvent belong to the caller.
 */
#include "platform/win/win_process.h"

#include <objbase.h>
#include <shellapi.h>
#include <winternl.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "core/errors/errors.h"
#include "platform/win/pure/process_snapshot_walk.h"
#include "platform/win/pure/windows_argument_quoting.h"
#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_paths.h"

namespace tovik::win {

namespace {

constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
constexpr ULONG kSystemProcessInformation = 5;

using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Looked up once and kept. A missing function throws, so callers may call the result without a
// null test.
NtQuerySystemInformationFn ntQuerySystemInformation() {
  static const auto fn = reinterpret_cast<NtQuerySystemInformationFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!fn) failed("GetProcAddress", GetLastError());
  return fn;
}

// Windows functions report failure with either value: OpenProcess gives null, others
// INVALID_HANDLE_VALUE.
bool validHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool contains(const std::vector<Pid>& pids, Pid pid) {
  for (Pid p : pids) {
    if (p == pid) return true;
  }
  return false;
}

// COM for one call sequence on this thread; left again on every path.
class ComApartment {
 public:
  ComApartment() {
    // When this fails the constructor throws and the destructor does not run, which is right
    // because a failed call must not be balanced by CoUninitialize.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) throw WindowsError("CoInitializeEx failed", static_cast<std::uint32_t>(hr));
  }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

}  // namespace

// Never returns, so functions with a result can end in a call to it.
void failed(const std::string& step, unsigned long code) {
  throw StateError(step + " failed: " + std::to_string(code));
}

std::vector<Pid> namedPids(const std::wstring& exeName) {
  std::size_t size = kInitialSnapshotSize;
  while (true) {
    // The name pointers in the records point into this buffer, so it has to live until the walk is
    // done.
    auto buffer = std::make_unique<std::uint8_t[]>(size);
    ULONG returned = 0;
    const LONG status =
        ntQuerySystemInformation()(kSystemProcessInformation, buffer.get(), static_cast<ULONG>(size), &returned);
    // Processes can start between two calls, so even a buffer of the reported size may be too
    // small. The loop retries until one fits, or until nextSnapshotSize throws at its limit.
    if (status == kStatusInfoLengthMismatch) {
      size = nextSnapshotSize(size, returned);
      continue;
    }
    if (status < 0) {
      // The added bit marks an NTSTATUS carried as an HRESULT: 0xC0000005 becomes 0xD0000005.
      throw WindowsError("NtQuerySystemInformation failed", static_cast<std::uint32_t>(status) | 0x10000000u);
    }
    return walkProcessSnapshot(buffer.get(), size, returned, portable(exeName));
  }
}

bool running(HANDLE process) {
  // A zero timeout only polls. The handle needs the SYNCHRONIZE right, or the wait fails and this
  // throws.
  const DWORD result = WaitForSingleObject(process, 0);
  if (result == WAIT_OBJECT_0) return false;
  if (result == WAIT_TIMEOUT) return true;
  failed("WaitForSingleObject", GetLastError());
}

std::wstring systemDirectory() {
  std::wstring buffer(32768, L'\0');
  const UINT length = GetSystemDirectoryW(buffer.data(), 32768);
  // Zero means failure, and a value at or above the capacity is the size that would have been
  // needed. On success the length leaves out the terminating null, so the resize keeps just the
  // path.
  if (length == 0 || length >= 32768) failed("GetSystemDirectory", GetLastError());
  buffer.resize(length);
  return buffer;
}

HANDLE launchElevated(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  ComApartment com;
  std::vector<std::u16string> quoted;
  for (const auto& argument : arguments) quoted.push_back(portable(argument));
  // The structure below holds plain pointers, so parameters and directory must stay alive as named
  // variables until the call returns.
  const std::wstring parameters = wide(joinWindowsArguments(quoted));
  const std::wstring directory = wide(windowsParentOf(portable(program)));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The first flag makes the call return a process handle; the second makes it finish its work
  // before returning, while the apparment of this function still exists.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = directory.c_str();
  info.nShow = SW_HIDE;
  // The call can succeed without giving a process handle. That counts as a failure, since callers
  // wait on the handle.
  if (ShellExecuteExW(&info) && validHandle(info.hProcess)) return info.hProcess;
  failed("ShellExecuteEx", GetLastError());
}

std::uint32_t runElevatedAndWait(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                 std::uint32_t timeoutMs) {
  HANDLE process = launchElevated(program, arguments);
  // Closes the handle on the throwing paths as well as on return.
  struct Closer {
    HANDLE handle;
    ~Closer() { CloseHandle(handle); }
  } closer{process};
  const DWORD waited = WaitForSingleObject(process, timeoutMs);
  // The program is not ended on a timeout; just our handle to it is closed.
  if (waited == WAIT_TIMEOUT) {
    throw StateError("Timed out waiting for elevated " + utf16ToUtf8(portable(program)));
  }
  if (waited != WAIT_OBJECT_0) failed("WaitForSingleObject", GetLastError());
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) failed("GetExitCodeProcess", GetLastError());
  return code;
}

void stopNamed(const std::wstring& exeName, const std::function<void()>& elevatedFallback) {
  // The list is taken anew at each call of the lambda, which stopProcesses relies on to see
  // processes end.
  stopProcesses([&] { return namedPids(exeName); }, elevatedFallback);
}

// Works in three stages: open a handle to each process found, terminate those that are still the
// same ones, then wait until the list is empty and the held handles are signalled. A refused
// access at either of the first two stages leads to one call of elevatedFallback before the wait.
void stopProcesses(const std::function<std::vector<Pid>()>& find, const std::function<void()>& elevatedFallback) {
  std::map<Pid, HANDLE> table;
  std::vector<Pid> order;
  // Declared after the table so that it is destroyed first and can still walk it.
  struct CloseAll {
    std::map<Pid, HANDLE>& table;
    ~CloseAll() {
      for (auto& [pid, handle] : table) CloseHandle(handle);
    }
  } closeAll{table};

  bool fallbackNeeded = false;
  for (Pid pid : find()) {
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (validHandle(handle)) {
      table[pid] = handle;
      order.push_back(pid);
      continue;
    }
    // Saved at once, because the calls inside find() can overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (!contains(find(), pid)) continue;  // ended in the meantime
    if (error != ERROR_ACCESS_DENIED) failed("OpenProcess", error);
    fallbackNeeded = true;
  }

  if (!table.empty()) {
    // An id may have passed to another process between the first list and OpenProcess. An open
    // handle keeps its id from being reused, so an id in this second list belongs to the process
    // we hold, and one absent from it is dropped untouched.
    const std::vector<Pid> snapshot = find();
    for (Pid pid : order) {
      HANDLE handle = table[pid];
      if (!contains(snapshot, pid)) {
        CloseHandle(handle);
        table.erase(pid);
        continue;
      }
      // Once access has been refused, the loop goes on only to drop stale handles and leaves the
      // stopping to the fallback.
      if (fallbackNeeded) continue;
      if (!running(handle)) continue;
      if (TerminateProcess(handle, 0)) continue;
      const DWORD error = GetLastError();
      // Terminating a process that has already ended also fails with access denied, so its state
      // is looked at again before the error is taken seriously.
      if (!running(handle)) continue;
      if (error == ERROR_ACCESS_DENIED) {
        fallbackNeeded = true;
      } else {
        failed("TerminateProcess", error);
      }
    }
  }

  if (fallbackNeeded) elevatedFallback();

  // TerminateProcess returns before the process is gone, so the end has to be waited for. The list
  // also shows processes that could not be opened, and the handles show ones that have left the
  // list but are not yet signalled.
  const auto started = std::chrono::steady_clock::now();
  while (true) {
    bool anyRunning = !find().empty();
    for (auto& [pid, handle] : table) {
      if (!anyRunning && running(handle)) anyRunning = true;
    }
    if (!anyRunning) return;
    // Tested after a look at the processes, so a stop that is already complete returns without
    // sleeping. The limit is three seconds.
    if (std::chrono::steady_clock::now() - started >= std::chrono::microseconds(3000000)) {
      throw StateError("Windows Core did not stop");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

using NtQueryInformationProcessFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kProcessCommandLineInformation = 60;

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (validHandle(handle)) CloseHandle(handle);
  }
};

std::optional<std::wstring> imagePathOf(HANDLE process) {
  std::wstring path(32768, L'\0');
  // Holds the capacity going in and the length without the terminating null coming out.
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return std::nullopt;
  path.resize(size);
  return path;
}

// Gives null when the function is missing, and both users test for it, so a process is then left
// unjudged instead of raising an error.
NtQueryInformationProcessFn ntQueryInformationProcess() {
  static const auto query = reinterpret_cast<NtQueryInformationProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  return query;
}

// The command line through the system's own query (Windows 8.1 and later), which needs no more
// than the limited query right an elevated core grants us.
std::optional<std::wstring> queriedCommandLine(HANDLE process) {
  const NtQueryInformationProcessFn query = ntQueryInformationProcess();
  if (!query) return std::nullopt;
  ULONG needed = 0;
  // Asks just for the size. The status is not needed: needed starts at 0, and without a reported
  // size the next test refuses it.
  query(process, kProcessCommandLineInformation, nullptr, 0, &needed);
  // Less than the header cannot hold a string, and more than 1 MiB is not allocated.
  if (needed < sizeof(UNICODE_STRING) || needed > 1u << 20) return std::nullopt;
  auto buffer = std::make_unique<std::uint8_t[]>(needed);
  if (query(process, kProcessCommandLineInformation, buffer.get(), needed, &needed) < 0) return std::nullopt;
  const auto* line = reinterpret_cast<const UNICODE_STRING*>(buffer.get());
  const auto lineStart = reinterpret_cast<std::uintptr_t>(line->Buffer);
  const auto bufferStart = reinterpret_cast<std::uintptr_t>(buffer.get());
  // The header's pointer leads to text in the same buffer, which is checked before it is followed.
  if (lineStart < bufferStart || lineStart + line->Length > bufferStart + needed) return std::nullopt;
  // Length counts bytes and the text need not end in a null: 20 bytes are 10 characters.
  return std::wstring(line->Buffer, line->Length / sizeof(wchar_t));
}

// Where that query is missing: the command line read from the process's own parameters, which
// needs the right to read its memory (so a process of another user or an elevated one stays
// closed, and is then none of ours).
std::optional<std::wstring> readCommandLine(Pid pid) {
  const NtQueryInformationProcessFn query = ntQueryInformationProcess();
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid));
  HandleCloser closer{process};
  if (!query || !validHandle(process)) return std::nullopt;
  PROCESS_BASIC_INFORMATION basic{};
  // The addresses found from here on belong to the other process, so they must be read with
  // ReadProcessMemory and not followed directly.
  if (query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) < 0 || !basic.PebBaseAddress) {
    return std::nullopt;
  }
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) || !peb.ProcessParameters ||
      !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr)) {
    return std::nullopt;
  }
  std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  // An empty command line has nothing to copy and is returned as empty text, not as a failure.
  if (!text.empty() &&
      !ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(), text.size() * sizeof(wchar_t), nullptr)) {
    return std::nullopt;
  }
  return text;
}

// The command line as the process was given it, split the way the process itself splits it.
std::optional<std::vector<std::u16string>> argumentsOf(HANDLE process, Pid pid) {
  std::optional<std::wstring> line = queriedCommandLine(process);
  // This opens the process again by id. It is still the same one, because isOwnCore holds its
  // handle meanwhile.
  if (!line) line = readCommandLine(pid);
  if (!line) return std::nullopt;
  const std::wstring& text = *line;
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(text.c_str(), &count);
  if (!parts) return std::nullopt;
  std::vector<std::u16string> argv;
  for (int i = 0; i < count; ++i) argv.push_back(portable(parts[i]));
  // The pointers and their strings are one allocation, so a single call frees them after the texts
  // have been copied.
  LocalFree(parts);
  return argv;
}

std::optional<std::vector<std::uint8_t>> tokenUserOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  HandleCloser closer{token};
  DWORD size = 0;
  // The first call fails by design and just reports the size needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (!GetTokenInformation(token, TokenUser, data.data(), size, &size)) return std::nullopt;
  // The Sid pointer inside leads into this same storage. Moving the vector keeps it valid; a copy
  // would still point into the original.
  return data;
}

bool sameUser(HANDLE process) {
  const std::optional<std::vector<std::uint8_t>> theirs = tokenUserOf(process);
  if (!theirs) return true;  // closed to us: judged by the other marks alone
  const std::optional<std::vector<std::uint8_t>> ours = tokenUserOf(GetCurrentProcess());
  if (!ours) return false;
  return EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs->data())->User.Sid,
                  reinterpret_cast<const TOKEN_USER*>(ours->data())->User.Sid) != FALSE;
}

}  // namespace

bool isOwnCore(Pid pid, const CoreMarks& marks) {
  // The limited right is enough for the image path and the first way of reading the command line,
  // and can be granted where fuller rights are refused.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!validHandle(process)) return false;
  HandleCloser closer{process};
  const std::optional<std::wstring> image = imagePathOf(process);
  if (!image) return false;
  const std::optional<std::vector<std::u16string>> argv = argumentsOf(process, pid);
  // A process whose path or arguments cannot be read is not counted as ours.
  return argv && carriesCoreMarks(marks, portable(*image), *argv) && sameUser(process);
}

std::vector<Pid> ownCorePids(const CoreMarks& marks) {
  std::vector<Pid> own;
  // The bare file name gives a cheap first choice; the full path is compared later in isOwnCore.
  for (Pid pid : namedPids(wide(windowsFileNameOf(marks.executable)))) {
    if (isOwnCore(pid, marks)) own.push_back(pid);
  }
  return own;
}

// Returns a handle that can be waited on, or null when no running process has both this id and
// this name.
HANDLE openNamed(Pid pid, const std::wstring& exeName) {
  if (pid < 1) throw StateError("Invalid Windows Core PID");
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (validHandle(handle)) {
    // The name is looked up while the handle is open, so the id cannot move to another process
    // between the two checks.
    if (running(handle) && contains(namedPids(exeName), pid)) return handle;
    CloseHandle(handle);
    return nullptr;
  }
  const DWORD error = GetLastError();
  // A failed open matters only if the process is still listed; otherwise it has ended, and null
  // says so.
  if (contains(namedPids(exeName), pid)) failed("OpenProcess", error);
  return nullptr;
}

HANDLE createExitWatchEvent() {
  // Manual reset and initially unset: once signalled it stays so, and a wait that begins later
  // still sees the cancellation.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!validHandle(event)) failed("CreateEvent", GetLastError());
  return event;
}

bool waitForExit(Pid pid, HANDLE cancelEvent, const std::wstring& exeName) {
  HANDLE process = openNamed(pid, exeName);
  // Already gone counts as exited.
  if (!process) return true;
  // When both are signalled the lower index is reported, so an exit wins over a cancellation.
  const HANDLE handles[2] = {process, cancelEvent};
  const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  // Read before CloseHandle, which could replace it.
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (result == WAIT_OBJECT_0) return true;
  if (result == WAIT_OBJECT_0 + 1) return false;
  failed("WaitForMultipleObjects", error);
}

}  // namespace tovik::win
