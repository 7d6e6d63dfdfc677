#pragma once

// Finding the application's own main window among the desktop's top-level windows by the
// window class that the runner registers for it.

#include <windows.h>

#include "core/constants/platform.h"

namespace tovik::win {

// The first top-level window of this process with that class, or nullptr.
HWND resolveDesktopWindow(const wchar_t* className = kRunnerWindowClassName);

}  // namespace tovik::win
