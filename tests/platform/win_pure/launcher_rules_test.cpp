/*
 * Checks the rules by which the launcher decides what it will run or register. An arguments file
 * is decoded and trimmed, then its command line is accepted only with the expected program, flags
 * and paths; a task definition is accepted only under its own name and with its exact text. Most
 * refusal cases start from an accepted input and change one thing, so the accepted samples must
 * stay valid for the refusals to mean anything. The path helpers for the launch error file are
 * covered as well.
 */
#include "platform/win/pure/launcher_rules.h"

#include <gtest/gtest.h>

#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/pure/windows_argument_quoting.h"
#include "platform/win/pure/windows_paths.h"

namespace tovik::win {
namespace {

// The three paths belong together: the core is expected in the launcher's folder, and the input
// lies below the same Tovik folder as the arguments file. Moving one alone breaks the accepted
// case.
const std::u16string kRulesLauncher = u"C:\\Program Files\\Tovik\\TovikCoreLauncher.exe";
const std::u16string kRulesArgsFile = u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\core-task\\core.args.txt";
const std::u16string kInput = u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\run\\core-inputs\\input-7\\xray.json";

// The refusal cases address this list by position: 0 is the program, 4 the DNS address, 6 the
// interface, 8 the config and 10 the error file. Inserting an entry means renumbering them.
std::vector<std::u16string> goodArguments() {
  return {u"C:\\Program Files\\Tovik\\TovikCore.exe",
          u"run",
          u"-set-dns=false",
          u"-dns",
          u"172.19.0.2:53",
          u"-interface",
          u"Ethernet 2",
          u"-config",
          kInput,
          u"-error-file",
          kInput + u".error"};
}

TEST(LauncherFiles, DecodingTrimmingAndErrorFiles) {
  // The literal is split because "\xFE" followed directly by "a" would be read as one longer hex
  // escape. The length is given since the text contains zero bytes: two for the mark and two for
  // each letter make 6.
  EXPECT_EQ(decodeLauncherFile(std::string("\xFF\xFE"
                                           "a\0b\0",
                                           6)),
            u"ab");
  // Five bytes hold two whole units; the lone "c" is dropped.
  EXPECT_EQ(decodeLauncherFile(std::string("a\0b\0c", 5)), u"ab");               // no mark, odd length
  EXPECT_EQ(decodeLauncherFile(std::string("a\0\0\0b\0", 6)), u"a");             // ends at the first zero unit
  EXPECT_EQ(decodeLauncherFile(std::string("\xFF\xFE\xFF\xFE", 4)), u"\uFEFF");  // the mark is skipped once
  EXPECT_EQ(trimTrailingWideSpace(u"  x \t\r\n\v\f"), u"  x");
  EXPECT_EQ(trimTrailingWideSpace(u"\r\n"), u"");
  EXPECT_EQ(launchErrorPathFor(u"C:\\a\\core.args.txt"), u"C:\\a\\core-launch.error.txt");
  EXPECT_EQ(launchErrorPathFor(u"C:/a/b/task.xml"), u"C:/a/b/core-launch.error.txt");
  // Without any separator there is no folder to keep, so the bare file name is the result.
  EXPECT_EQ(launchErrorPathFor(u"--Register"), u"core-launch.error.txt");
  EXPECT_EQ(launchErrorLine("spawn", 2), "spawn 2");
  // The largest 32-bit value must print as unsigned, not as -1.
  EXPECT_EQ(launchErrorLine("register", 4294967295u), "register 4294967295");
}

TEST(LauncherFiles, EveryFolderAboveTheErrorFileIsChecked) {
  // The launcher refuses to write when any of these is a link, not only the nearest one.
  const struct {
    std::u16string folder;
    // Nearest folder first, without the drive root. A trailing separator adds no entry, and a
    // network path goes up to the server name.
    std::vector<std::u16string> chain;
  } cases[] = {
      {u"C:\\Users\\me\\core-task", {u"C:\\Users\\me\\core-task", u"C:\\Users\\me", u"C:\\Users"}},
      {u"C:\\Users\\me\\core-task\\", {u"C:\\Users\\me\\core-task", u"C:\\Users\\me", u"C:\\Users"}},
      {u"C:/a/b", {u"C:/a/b", u"C:/a"}},
      {u"C:\\", {}},
      {u"C:", {}},
      {u"\\\\server\\share\\x", {u"\\\\server\\share\\x", u"\\\\server\\share", u"\\\\server"}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsFolderChain(c.folder), c.chain);
}

TEST(LauncherCommandCheck, AcceptsOnlyTheCoreWithItsFixedFlags) {
  const auto good = goodArguments();
  // The line end at the tail, as a file may have it, must not become part of the last argument.
  const auto accepted = checkedCoreCommandLine(joinWindowsArguments(good) + u"\r\n", kRulesLauncher, kRulesArgsFile);
  ASSERT_TRUE(accepted);
  // Splitting the accepted line again shows that quoting kept all eleven arguments intact,
  // including those with spaces.
  EXPECT_EQ(splitWindowsCommandLine(*accepted), good);
  // Letter case and slash direction of the paths do not matter.
  auto other = good;
  other[0] = u"c:/program files/tovik/tovikcore.exe";
  EXPECT_TRUE(checkedCoreCommandLine(joinWindowsArguments(other), kRulesLauncher, kRulesArgsFile));

  struct Refused {
    const char* why;
    // Position in goodArguments() of the entry that is replaced by value.
    std::size_t index;
    std::u16string value;
  };
  const Refused cases[] = {
      {"another program", 0, u"C:\\Windows\\System32\\cmd.exe"},
      {"a core elsewhere", 0, u"C:\\Temp\\TovikCore.exe"},
      {"another verb", 1, u"version"},
      {"set-dns true", 2, u"-set-dns=true"},
      {"dns not an address", 4, u"evil.example:53"},
      {"dns octet too large", 4, u"256.1.1.1:53"},
      {"dns without port", 4, u"1.1.1.1"},
      {"empty interface", 6, u""},
      {"config outside the run folder", 8, u"C:\\Windows\\xray.json"},
      {"config escaping with dots", 8,
       u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\run\\core-inputs\\..\\..\\x\\xray.json"},
      {"config of another name", 8, u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\run\\core-inputs\\input-7\\a.json"},
      {"error file elsewhere", 10, u"C:\\Windows\\win.ini"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that changes do not add up.
    auto arguments = goodArguments();
    arguments[c.index] = c.value;
    EXPECT_FALSE(checkedCoreCommandLine(joinWindowsArguments(arguments), kRulesLauncher, kRulesArgsFile)) << c.why;
  }
  auto extra = goodArguments();
  // The first eleven arguments stay valid; a twelfth is enough for refusal.
  extra.push_back(u"-extra");
  EXPECT_FALSE(checkedCoreCommandLine(joinWindowsArguments(extra), kRulesLauncher, kRulesArgsFile));
  EXPECT_FALSE(checkedCoreCommandLine(u"", kRulesLauncher, kRulesArgsFile));
}

TEST(LauncherTaskCheck, OnlyTheTwoCoreTasksAsWritten) {
  // The check is given this path but not that of the arguments file; here both lie in the same
  // core-task folder.
  const std::u16string definition = u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\core-task\\task-core.xml";
  const std::u16string system = u"C:\\Windows\\system32";
  const std::u16string start = taskXml(kRulesLauncher, quoteWindowsArgument(kRulesArgsFile));
  const std::u16string stop = taskXml(system + u"\\taskkill.exe", stopTaskArguments(kCoreExeName));
  EXPECT_TRUE(isExpectedTaskDefinition(kStartTaskName, start, kRulesLauncher, definition, system));
  EXPECT_TRUE(isExpectedTaskDefinition(kStopTaskName, stop, kRulesLauncher, definition, system));
  EXPECT_FALSE(isExpectedTaskDefinition(u"Other", start, kRulesLauncher, definition, system));
  // A valid definition under the other task's name is refused, so name and content are checked as
  // a pair.
  EXPECT_FALSE(isExpectedTaskDefinition(kStartTaskName, stop, kRulesLauncher, definition, system));
  EXPECT_FALSE(isExpectedTaskDefinition(kStartTaskName, taskXml(u"C:\\Windows\\System32\\cmd.exe", u"/c x"),
                                        kRulesLauncher, definition, system));
  // Any change beside the command and arguments is refused as well.
  std::u16string tampered = start;
  // 16 is the length of "HighestAvailable". If the definition no longer contained that word, find
  // would return npos and replace would throw, so the test cannot go on with an unchanged text.
  tampered.replace(tampered.find(u"HighestAvailable"), 16, u"LeastPrivilege");
  EXPECT_FALSE(isExpectedTaskDefinition(kStartTaskName, tampered, kRulesLauncher, definition, system));
  // The right program with another process as its target must be refused too.
  EXPECT_FALSE(isExpectedTaskDefinition(kStopTaskName, taskXml(system + u"\\taskkill.exe", u"/IM \"explorer.exe\" /F"),
                                        kRulesLauncher, definition, system));
}

}  // namespace
}  // namespace tovik::win
