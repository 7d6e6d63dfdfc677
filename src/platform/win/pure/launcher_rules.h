#pragma once

// What the elevated core launcher accepts. It runs with the highest rights but reads its input
// from a folder the user can write, so it starts only the core beside itself with the core's
// fixed flags and run-folder paths, and registers only the two core task definitions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::win {

// Exit code and error-file step of a refused input.
inline constexpr std::uint32_t kLauncherRefusedCode = 5;  // access denied
inline constexpr char kLauncherRefusedStep[] = "refused";

// The text of a UTF-16 input file: whole little-endian units (a final odd byte dropped), one
// leading byte-order mark skipped, ending at the first zero unit.
std::u16string decodeLauncherFile(std::string_view bytes);

// Without trailing blanks, tabs, line feeds, vertical tabs, form feeds and carriage returns.
std::u16string trimTrailingWideSpace(std::u16string text);

// "core-launch.error.txt" in the folder of the reference path (everything up to and including
// its last "\" or "/"), or a bare name for the current folder.
std::u16string launchErrorPathFor(std::u16string_view referencePath);
// One line without a line end: the step, a blank and the decimal code.
std::string launchErrorLine(std::string_view step, std::uint32_t code);

// The command line to start, rebuilt from its checked parts, when the arguments file asks for
// exactly the core beside the launcher with its fixed flags and paths inside the run folder
// (the "run" folder beside the task folder that holds the arguments file); nothing otherwise.
std::optional<std::u16string> checkedCoreCommandLine(std::u16string_view commandLine, std::u16string_view launcherPath,
                                                     std::u16string_view argumentsFilePath);

// True when a task definition is exactly one of the two core tasks as the application writes
// them: the start task running this launcher with the arguments file beside the definition,
// or the stop task running the system's taskkill for the core.
bool isExpectedTaskDefinition(std::u16string_view taskName, std::u16string_view xml, std::u16string_view launcherPath,
                              std::u16string_view definitionPath, std::u16string_view systemDirectory);

}  // namespace tovik::win
