#pragma once

// TovikCoreLauncher: registers the core's scheduled tasks (register mode) or starts the core
// from its arguments file (spawn mode). It reports only through its exit code and, when a step
// fails, a one-line error file beside the file it was working on.

#include <windows.h>

#include <cstdint>
#include <string>

namespace tovik::launcher {

int runLauncher();
int spawnFromStartFile(const std::wstring& argumentsFile);
int registerScheduledTasks(int count, wchar_t** arguments);
// 0 with the text, or a system error code (1392 for an empty or oversized file).
DWORD readUtf16TextFile(const std::wstring& path, std::wstring& text);
void writeLaunchError(const std::wstring& referencePath, const char* step, std::uint32_t code);

}  // namespace tovik::launcher
