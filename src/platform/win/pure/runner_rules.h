#pragma once

// The desktop runner's rules that need no Windows call: the window's placement scaled to a
// monitor's DPI, the title bar's theme from the user's setting, and the command-line arguments
// as UTF-8 for the application.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::win {

struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Origin and size given in 96-DPI units, each multiplied by dpi / 96 and truncated toward zero.
WindowPlacement scaleWindowPlacement(WindowPlacement at96, unsigned dpi);

// The dark title bar for the value of "AppsUseLightTheme": on for 0, off for any other number,
// unchanged (none) when the value could not be read as a DWORD.
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

// UTF-16 text as UTF-8; empty for a null text and for text with an unpaired surrogate.
std::string utf8FromWide(const char16_t* text);
std::string utf8FromWide(std::u16string_view text);

// The arguments after the program name, in order, each as UTF-8 (an invalid one as an empty
// string in its place).
std::vector<std::string> entryArguments(const std::vector<std::u16string>& commandLine);
// The same for the process's whole command line, split by the system's rules.
std::vector<std::string> entryArguments(std::u16string_view commandLine);

}  // namespace tovik::win
