#pragma once

// The running platform's word, used wherever a text or a header names the operating system
// ("windows" on Windows, "linux" on Linux).

namespace tovik {

#ifdef _WIN32
inline constexpr const char* kPlatformWord = "windows";
#else
inline constexpr const char* kPlatformWord = "linux";
#endif

// The window class name the runner registers for its main window; the window lookup finds
// the main window by it.
inline constexpr const wchar_t* kRunnerWindowClassName = L"TovikRunnerWindow";

}  // namespace tovik
