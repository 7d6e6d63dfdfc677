#pragma once

// Windows command lines: the quoting that the system's argument parser undoes, and that parser
// itself, so a command line can be checked before a process is created from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::win {

// Every argument is quoted, also one without blanks; n backslashes before a quote become 2n+1,
// a run of backslashes at the end is doubled, and the empty argument becomes "".
std::u16string quoteWindowsArgument(std::u16string_view argument);

// The quoted arguments joined by single blanks.
std::u16string joinWindowsArguments(const std::vector<std::u16string>& arguments);

// Splits a command line as the system does for a program's own arguments (the first token is
// the program path, read up to the next blank or between quotes without escapes).
std::vector<std::u16string> splitWindowsCommandLine(std::u16string_view commandLine);

}  // namespace tovik::win
