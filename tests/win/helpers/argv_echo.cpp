// Writes the arguments it received (as the system splits them) to the file named by its
// first argument: each argument as UTF-16LE followed by a zero unit.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int wmain() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count < 2) return 1;
  HANDLE file = CreateFileW(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  for (int i = 2; i < count; ++i) {
    DWORD written = 0;
    WriteFile(file, arguments[i], static_cast<DWORD>((std::wcslen(arguments[i]) + 1) * sizeof(wchar_t)), &written,
              nullptr);
  }
  CloseHandle(file);
  LocalFree(arguments);
  return 0;
}
