/*
 * Holds the launcher's decisions about which core command line and which task definitions to
 * accept. checkedCoreCommandLine() splits the line, holds each token against a fixed layout and
 * against paths derived from the launcher and arguments file, and returns a line rebuilt from the
 * checked tokens. isExpectedTaskDefinition() extracts the two variable texts, renders the whole
 * definition again for an exact comparison, and then judges those texts by task name. A mismatch
 * gives nothing or false, without saying which check failed.
 */
#include "platform/win/pure/launcher_rules.h"

#include <cstdio>
#include <vector>

#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_argument_quoting.h"
#include "platform/win/pure/windows_paths.h"

namespace tovik::win {

namespace {

bool isWideSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

// Four decimal octets of at most three digits each, each at most 255, then ":53".
bool isIpv4DnsEndpoint(std::u16string_view text) {
  constexpr std::u16string_view suffix = u":53";
  if (text.size() <= suffix.size() || text.substr(text.size() - suffix.size()) != suffix) return false;
  const std::u16string_view address = text.substr(0, text.size() - suffix.size());
  int octets = 0;
  std::size_t i = 0;
  // The "<=" matters for a trailing dot: "1.2.3." starts one more round at the end, finds no digit
  // and is rejected.
  while (i <= address.size()) {
    int value = 0;
    std::size_t digits = 0;
    // Stopping at four digits keeps value below 10000, so it cannot overflow, and still lets the
    // next test notice an octet that is too long.
    while (i < address.size() && address[i] >= u'0' && address[i] <= u'9' && digits < 4) {
      value = value * 10 + (address[i] - u'0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++octets;
    if (i == address.size()) break;
    if (address[i] != u'.') return false;
    ++i;
  }
  return octets == 4;
}

bool hasControlCharacters(std::u16string_view text) {
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::u16string decodeLauncherFile(std::string_view bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // A zero unit ends the text, and whatever follows it is ignored.
    if (unit == 0) break;
    text.push_back(unit);
  }
  if (!text.empty() && text.front() == u'\uFEFF') text.erase(0, 1);
  return text;
}

std::u16string trimTrailingWideSpace(std::u16string text) {
  while (!text.empty() && isWideSpace(text.back())) text.pop_back();
  return text;
}

std::u16string launchErrorPathFor(std::u16string_view referencePath) {
  const std::size_t at = referencePath.find_last_of(u"\\/");
  // The separator stays with the folder. A bare file name gives an empty folder, so the result is
  // then a relative name.
  const std::u16string folder =
      at == std::u16string_view::npos ? std::u16string() : std::u16string(referencePath.substr(0, at + 1));
  return folder + kLaunchErrorFileName;
}

std::string launchErrorLine(std::string_view step, std::uint32_t code) {
  char buffer[64];
  // The step is not zero-terminated, so its length is passed along. The output is limited to 63
  // characters.
  std::snprintf(buffer, sizeof buffer, "%.*s %lu", static_cast<int>(step.size()), step.data(),
                static_cast<unsigned long>(code));
  return buffer;
}

std::optional<std::u16string> checkedCoreCommandLine(std::u16string_view commandLine, std::u16string_view launcherPath,
                                                     std::u16string_view argumentsFilePath) {
  const std::vector<std::u16string> tokens =
      splitWindowsCommandLine(trimTrailingWideSpace(std::u16string(commandLine)));
  // Five fixed words and switches follow one another with their values between them: 0 is the core
  // path, 4 the DNS endpoint, 6 the interface, 8 the configuration and 10 the error file.
  if (tokens.size() != 11) return std::nullopt;
  const std::u16string corePath = windowsJoin(windowsParentOf(launcherPath), kCoreExeName);
  // Goes two levels up from the arguments file: C:\d\core-task\core.args.txt leads to
  // C:\d\run\core-inputs.
  const std::u16string inputs =
      windowsJoin(windowsJoin(windowsParentOf(windowsParentOf(argumentsFilePath)), u"run"), u"core-inputs");
  const std::u16string& config = tokens[8];
  // The configuration must be named xray.json and lie exactly one folder below the inputs folder,
  // because its grandparent has to equal that folder.
  const bool configInRunFolder =
      windowsFileNameOf(normalizeWindowsPath(config)) == u"xray.json" &&
      windowsPathsEqual(windowsParentOf(windowsParentOf(normalizeWindowsPath(config))), inputs) &&
      windowsPathInside(config, inputs);
  const bool ok = windowsPathsEqual(tokens[0], corePath) && tokens[1] == u"run" && tokens[2] == u"-set-dns=false" &&
                  tokens[3] == u"-dns" && isIpv4DnsEndpoint(tokens[4]) && tokens[5] == u"-interface" &&
                  !tokens[6].empty() && !hasControlCharacters(tokens[6]) && tokens[7] == u"-config" &&
                  configInRunFolder && tokens[9] == u"-error-file" &&
                  windowsPathsEqual(tokens[10], normalizeWindowsPath(config) + u".error");
  if (!ok) return std::nullopt;
  std::vector<std::u16string> rebuilt = tokens;
  // Paths are returned in normalized form, and the core path comes from the launcher's folder
  // instead of the given token.
  rebuilt[0] = normalizeWindowsPath(corePath);
  rebuilt[8] = normalizeWindowsPath(config);
  rebuilt[10] = normalizeWindowsPath(tokens[10]);
  return joinWindowsArguments(rebuilt);
}

bool isExpectedTaskDefinition(std::u16string_view taskName, std::u16string_view xml, std::u16string_view launcherPath,
                              std::u16string_view definitionPath, std::u16string_view systemDirectory) {
  const auto command = taskXmlElement(xml, u"Command");
  const auto arguments = taskXmlElement(xml, u"Arguments");
  if (!command || !arguments) return false;
  // Nothing but the two variable texts may differ from the definition the application writes.
  if (taskXml(*command, *arguments) != xml) return false;
  if (taskName == kStartTaskName) {
    // The "x" fills the program's place, so the task's single argument arrives as parts[1].
    const std::vector<std::u16string> parts = splitWindowsCommandLine(u"x " + *arguments);
    const std::u16string expectedFile = windowsJoin(windowsParentOf(definitionPath), kArgumentsFileName);
    return windowsPathsEqual(*command, launcherPath) && parts.size() == 2 &&
           quoteWindowsArgument(parts[1]) == *arguments && windowsPathsEqual(parts[1], expectedFile);
  }
  if (taskName == kStopTaskName) {
    return windowsPathsEqual(*command, windowsJoin(systemDirectory, u"taskkill.exe")) &&
           *arguments == stopTaskArguments(kCoreExeName);
  }
  // A name that is neither of the two tasks is refused, however well its XML matches.
  return false;
}

}  // namespace tovik::win
