#pragma once

// Helpers of the Windows tests: where the built programs are, a temporary folder, starting a
// program and waiting for it, and small file reads and writes.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tovik::win::test {

std::filesystem::path testsFolder();   // where windows_tests.exe and the helpers lie
std::filesystem::path launcherPath();  // the built TovikCoreLauncher.exe

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Starts the command line in `folder` (the current folder when empty) and returns its exit
// code, or -1 when it did not end within the time-out.
long runAndWait(const std::wstring& commandLine, const std::wstring& folder = L"", DWORD timeoutMs = 60000);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tovik::win::test
