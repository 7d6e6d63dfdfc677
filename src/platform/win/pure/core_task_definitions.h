#pragma once

// The files the application writes for the scheduled core tasks and reads back from the task
// scheduler: the task definitions, the core's arguments file, and the check that a registered
// task still runs what it should. Pure text work, shared by the Windows code and its tests.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::win {

inline constexpr char16_t kCoreExeName[] = u"TovikCore.exe";
inline constexpr char16_t kLauncherExeName[] = u"TovikCoreLauncher.exe";
inline constexpr char16_t kStartTaskName[] = u"Tovik VPN Core";
inline constexpr char16_t kStopTaskName[] = u"Tovik VPN Core Stop";
inline constexpr char16_t kTaskFolderName[] = u"core-task";
inline constexpr char16_t kArgumentsFileName[] = u"core.args.txt";
inline constexpr char16_t kStartTaskFileName[] = u"task-core.xml";
inline constexpr char16_t kStopTaskFileName[] = u"task-stop.xml";
inline constexpr char16_t kLaunchErrorFileName[] = u"core-launch.error.txt";

// "&" first, then "<" and ">"; quotes stay as they are.
std::u16string xmlEscape(std::u16string_view text);
// "&quot;", "&apos;", "&lt;", "&gt;" and last "&amp;".
std::u16string xmlUnescape(std::u16string_view text);

// The task definition: an on-demand task without triggers that runs the command with the
// arguments as the interactive user at the highest available level, with no time limit.
std::u16string taskXml(std::u16string_view command, std::u16string_view arguments);

// The arguments of the stop task: /IM "<exe>" /F.
std::u16string stopTaskArguments(std::u16string_view exeName);

// One line: the core's path and its arguments, each quoted, joined by blanks, then CR LF.
std::u16string coreArgumentsLine(std::u16string_view corePath, const std::vector<std::u16string>& arguments);

// The bytes FF FE followed by the text's UTF-16 code units, low byte first.
std::string utf16LeWithBom(std::u16string_view text);

// Output of a task query: UTF-16LE when it starts with FF FE (a trailing odd byte ignored),
// otherwise UTF-8 with malformed sequences replaced.
std::u16string decodeTaskXml(std::string_view bytes);

// True when the task XML's first command and first arguments equal the expected ones,
// ignoring letter case.
bool taskXmlRuns(std::u16string_view xml, std::u16string_view expectedCommand, std::u16string_view expectedArguments);

// The unescaped text of the first element <tag>...</tag> (content without "<"), or nothing.
std::optional<std::u16string> taskXmlElement(std::u16string_view xml, std::u16string_view tag);

// Lower case for comparisons of paths and names (ASCII letters).
std::u16string asciiLower(std::u16string_view text);

// UTF-8 and UTF-16 conversions for file names and messages.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace tovik::win
