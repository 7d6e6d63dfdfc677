#pragma once

// Finding the application's own main window among the desktop's top-level windows by the
// window class that the runner registers for it.

#include <windows.h>

namespace tovik::win {

// The class name of the runner's main window; the runner registers its window under it.
inline constexpr wchar_t kRunnerWindowClass[] = L"TOVIK_RUNNER_WINDOW";

// The first top-level window of this process with that class, or nullptr.
HWND resolveDesktopWindow(const wchar_t* className = kRunnerWindowClass);

}  // namespace tovik::win
