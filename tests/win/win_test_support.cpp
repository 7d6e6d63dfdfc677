/*
 * Gives the Windows tests paths derived from the running executable, a scratch folder tied to an
 * object's lifetime, a blocking process start and whole-file byte access.
 */
#include "win_test_support.h"

#include <fstream>
#include <sstream>

namespace tovik::win::test {

std::filesystem::path testsFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

std::filesystem::path launcherPath() { return testsFolder().parent_path() / L"TovikCoreLauncher.exe"; }

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  // The process id keeps test processes that run at the same time apart.
  path_ = std::filesystem::path(base) /
          (L"tovik-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failure instead of throwing out of the destructor; a
  // file still in use can leave the folder behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

long runAndWait(const std::wstring& commandLine, const std::wstring& folder, DWORD timeoutMs) {
  // CreateProcessW may write into its command line, so it gets a mutable copy.
  std::wstring line = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    // -2 means the program never started, unlike -1 for a time-out.
    return -2;
  }
  long result = -1;
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result = static_cast<long>(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

std::string readBytes(const std::filesystem::path& path) {
  // Binary mode keeps CR LF pairs unchanged; a file that cannot be opened yields an empty string.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Replaces existing content; the temporary stream closes when the statement ends, so a reader
  // can follow at once.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tovik::win::test
