/*
 * Starts one program from a command line kept in a file, or registers scheduled tasks from XML
 * definition files, as the first argument decides. Both modes load their files through readInput,
 * compare the content with rules in the win namespace and act only when it passes. When a step
 * fails, writeLaunchError leaves a line at a path derived from the file concerned, and the code
 * travels back through runLauncher as the exit code. Wrong argument counts are the exception: they
 * yield a code but no error file.
 */
#include "core_launcher.h"

#include <objbase.h>
#include <shellapi.h>
#include <taskschd.h>

#include <string>
#include <vector>

#include "platform/win/pure/launcher_rules.h"
#include "platform/win/pure/windows_paths.h"
#include "platform/win/win_process.h"

namespace tovik::launcher {

namespace {

constexpr DWORD kMaxInputBytes = 1048576;
constexpr int kBadArguments = ERROR_BAD_ARGUMENTS;  // 160
constexpr int kFileCorrupt = ERROR_FILE_CORRUPT;    // 1392

// Reduces an HRESULT to its low 16 bits, which for a wrapped Win32 error is the plain system code:
// 0x80070005 becomes 5 (access denied).
std::uint32_t low16(HRESULT hr) { return static_cast<std::uint32_t>(hr) & 0xFFFF; }

std::wstring ownPath() {
  // 32768 units hold the longest path Windows supports, so no retry with a larger buffer is
  // needed. The call returns the length without the terminator, and 0 on failure, which leaves an
  // empty path.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

// Reads whole UTF-16 units of a file of 1 byte to 1 MiB; `share` says what others may do
// meanwhile. Returns 0, or the step and code of the failure.
struct FileRead {
  DWORD code = 0;
  // Null means success. Callers test this and not the code, since the code alone does not tell
  // which step failed.
  const char* step = nullptr;
  std::wstring text;
};

FileRead readInput(const std::wstring& path, DWORD share) {
  FileRead result;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    result.code = GetLastError();
    result.step = "open";
    return result;
  }
  LARGE_INTEGER size{};
  // An empty file is refused here, so the division below works on 1 to 1048576 bytes and the cast
  // to DWORD loses nothing.
  if (!GetFileSizeEx(file, &size) || size.QuadPart == 0 || size.QuadPart > kMaxInputBytes) {
    result.code = GetLastError();
    result.step = "size";
    CloseHandle(file);
    return result;
  }
  // Drops a trailing odd byte: 5 bytes give 4, and a 1-byte file gives 0, which skips the read and
  // goes on with no bytes.
  const DWORD wholeUnits = static_cast<DWORD>(size.QuadPart) / 2 * 2;
  std::string bytes(wholeUnits, '\0');
  DWORD read = 0;
  // A short read counts as a failure too, so a file that shrank after its size was taken is not
  // used in part.
  if (wholeUnits > 0 && (!ReadFile(file, bytes.data(), wholeUnits, &read, nullptr) || read != wholeUnits)) {
    result.code = GetLastError();
    result.step = "read";
    CloseHandle(file);
    return result;
  }
  CloseHandle(file);
  const std::u16string text = win::decodeLauncherFile(bytes);
  result.text = win::wide(text);
  return result;
}

bool isReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A failed query returns a value with all bits set, so it must be ruled out before the flag is
  // tested; a missing path then counts as no link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether any folder from this one up to its root is a link (a symbolic link or a junction).
bool folderPathHasLink(const std::u16string& folder) {
  for (const std::u16string& each : win::windowsFolderChain(folder)) {
    if (isReparsePoint(win::wide(each))) return true;
  }
  return false;
}

}  // namespace

// Best effort: it returns nothing and gives up silently, so callers still have to return their own
// code. The order matters: folders are checked first, then the file name, then the opened handle,
// and only after that is the old content cut.
void writeLaunchError(const std::wstring& referencePath, const char* step, std::uint32_t code) {
  const std::wstring path = win::wide(win::launchErrorPathFor(win::portable(referencePath)));
  // The folder is writable by the user while this program may run elevated: never write
  // through a link placed there, neither a linked folder anywhere on the path nor a linked
  // file, and not through a second name (hard link) of some other file.
  if (folderPathHasLink(win::windowsParentOf(win::portable(path)))) return;
  // Deleting a symbolic link removes the link itself and leaves its target alone; the open below
  // can then create a plain file.
  if (isReparsePoint(path)) DeleteFileW(path.c_str());
  // Opened without truncating, so that the file can be checked before anything changes.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  // These facts come from the open handle rather than the path, so they describe the very file
  // that is written, even if the name is replaced meanwhile.
  const bool plainFile = GetFileInformationByHandle(file, &info) && info.nNumberOfLinks <= 1 &&
                         !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
  // The file pointer of a fresh handle is at 0, so this empties the file; a shorter new line
  // leaves no tail of an older one.
  if (!plainFile || !SetEndOfFile(file)) {
    CloseHandle(file);
    return;
  }
  const std::string line = win::launchErrorLine(step, code);
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

DWORD readUtf16TextFile(const std::wstring& path, std::wstring& text) {
  FileRead read = readInput(path, FILE_SHARE_READ);
  // An empty or oversized file is not a failed system call and has no error code of its own, so
  // this step gets a fixed one.
  if (read.step && std::string(read.step) == "size") return kFileCorrupt;
  if (read.step) return read.code;
  text = std::move(read.text);
  return 0;
}

// Returns 0 once the process has been created, without waiting for it to end. A file that cannot
// be opened gives 2 whatever the system code was; the error file keeps the real one.
int spawnFromStartFile(const std::wstring& argumentsFile) {
  // Delete sharing lets others remove or rename the arguments file while it is being read.
  FileRead read = readInput(argumentsFile, FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (read.step) {
    writeLaunchError(argumentsFile, read.step, read.code);
    return std::string(read.step) == "open" ? 2 : kFileCorrupt;
  }
  const std::u16string commandLine = win::trimTrailingWideSpace(win::portable(read.text));
  if (commandLine.empty()) {
    writeLaunchError(argumentsFile, "empty", 0);
    return kBadArguments;
  }
  // Only the core beside this program, with its fixed flags, is ever started.
  const auto checked = win::checkedCoreCommandLine(commandLine, win::portable(ownPath()), win::portable(argumentsFile));
  if (!checked) {
    writeLaunchError(argumentsFile, win::kLauncherRefusedStep, win::kLauncherRefusedCode);
    return static_cast<int>(win::kLauncherRefusedCode);
  }
  // CreateProcessW may write into its command line buffer, so it needs this modifiable copy. With
  // no application name passed, the program is taken from the start of the line.
  std::wstring line = win::wide(*checked);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    const DWORD error = GetLastError();
    writeLaunchError(argumentsFile, "spawn", error);
    return static_cast<int>(error);
  }
  // Closing the handles does not end the process; it runs on after the launcher exits.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

// Needs at least one name and definition pair after the mode argument, as runLauncher ensures.
// Pairs are handled in order and the first failure stops the run; tasks registered before it stay
// registered.
int registerScheduledTasks(int count, wchar_t** arguments) {
  // Failures before the first pair belong to no particular definition, so they are reported beside
  // the last one.
  const std::wstring last = arguments[count - 1];
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    writeLaunchError(last, "com-init", low16(hr));
    return static_cast<int>(low16(hr));
  }
  ITaskService* service = nullptr;
  ITaskFolder* root = nullptr;
  // Interfaces must be released before COM is shut down. Each return from here on has to call this
  // once; the null checks cover a setup that stopped halfway.
  auto release = [&] {
    if (root) root->Release();
    if (service) service->Release();
    CoUninitialize();
  };
  hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                            nullptr, 0, nullptr);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                          reinterpret_cast<void**>(&service));
  }
  if (SUCCEEDED(hr)) {
    VARIANT empty;
    VariantInit(&empty);
    // Empty variants connect to the local computer as the current user.
    hr = service->Connect(empty, empty, empty, empty);
  }
  if (SUCCEEDED(hr)) {
    BSTR rootPath = SysAllocString(L"\\");
    hr = service->GetFolder(rootPath, &root);
    SysFreeString(rootPath);
  }
  if (FAILED(hr)) {
    writeLaunchError(last, "connect", low16(hr));
    release();
    return static_cast<int>(low16(hr));
  }
  const std::wstring launcher = ownPath();
  const std::wstring system = win::systemDirectory();
  // With a count of 6 the pairs are arguments 2 and 3, then 4 and 5.
  for (int i = 2; i + 1 < count; i += 2) {
    const std::wstring name = arguments[i];
    const std::wstring definition = arguments[i + 1];
    std::wstring xml;
    const DWORD read = readUtf16TextFile(definition, xml);
    if (read != 0) {
      writeLaunchError(definition, "read", read);
      release();
      return static_cast<int>(read);
    }
    // The definitions come from a folder the user can write; only the core tasks exactly as
    // the application writes them are registered with the highest rights.
    if (!win::isExpectedTaskDefinition(win::portable(name), win::portable(xml), win::portable(launcher),
                                       win::portable(definition), win::portable(system))) {
      writeLaunchError(definition, win::kLauncherRefusedStep, win::kLauncherRefusedCode);
      release();
      return static_cast<int>(win::kLauncherRefusedCode);
    }
    BSTR taskPath = SysAllocString(name.c_str());
    BSTR taskXml = SysAllocString(xml.c_str());
    IRegisteredTask* task = nullptr;
    VARIANT empty{};
    empty.vt = VT_EMPTY;
    VARIANT sddl{};
    sddl.vt = VT_BSTR;
    sddl.bstrVal = SysAllocString(L"");
    // An existing task of the same name is replaced, so registering again is possible. The
    // interactive token logon stores no password and runs the task only while its user is logged
    // on.
    hr = root->RegisterTask(taskPath, taskXml, TASK_CREATE_OR_UPDATE, empty, empty, TASK_LOGON_INTERACTIVE_TOKEN, sddl,
                            &task);
    SysFreeString(sddl.bstrVal);
    SysFreeString(taskXml);
    SysFreeString(taskPath);
    // Only this reference is dropped; the registration itself stays with the Task Scheduler.
    if (task) task->Release();
    if (FAILED(hr)) {
      writeLaunchError(definition, "register", low16(hr));
      release();
      return static_cast<int>(low16(hr));
    }
  }
  release();
  return 0;
}

int runLauncher() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count < 2) {
    if (arguments) LocalFree(arguments);
    return kBadArguments;
  }
  int code;
  if (std::wstring(arguments[1]) == L"--register") {
    // The program name and the mode take two places and each task two more, so a valid count is
    // even: 4 is one task, 5 is an incomplete pair.
    code = (count < 4 || count % 2 != 0) ? kBadArguments : registerScheduledTasks(count, arguments);
  } else {
    code = spawnFromStartFile(arguments[1]);
  }
  // All argument strings share this one block, so it is freed only after the chosen mode has
  // returned.
  LocalFree(arguments);
  return code;
}

}  // namespace tovik::launcher
