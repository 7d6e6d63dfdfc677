/*
 * Checks Windows argument quoting against fixed results, then by joining a command line and
 * splitting it again.
 */
#include "platform/win/pure/windows_argument_quoting.h"

#include <gtest/gtest.h>

#include "platform/win/pure/core_task_definitions.h"

namespace tovik::win {
namespace {

TEST(WindowsArgumentQuoting, Table) {
  struct Case {
    std::u16string argument;
    std::u16string quoted;
  };
  // Backslashes double only before a quote, and the closing quote counts: the one ending the
  // folder path becomes two, or it would escape that quote and the argument would run on.
  const Case cases[] = {
      {u"", u"\"\""},
      {u"plain", u"\"plain\""},
      {u"C:\\Program Files\\Tovik\\", u"\"C:\\Program Files\\Tovik\\\\\""},
      {u"a\"b", u"\"a\\\"b\""},
      {u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\""},  // two backslashes and a quote: five backslashes
      {u"a\\b", u"\"a\\b\""},                // backslashes not before a quote stay single
  };
  for (const auto& c : cases) EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << utf16ToUtf8(c.argument);
}

TEST(WindowsArgumentQuoting, SplitUndoesQuoting) {
  // These are the arguments that break easily: empty, spaced, tabbed, with inner quotes or with
  // trailing backslashes.
  const std::vector<std::u16string> arguments{u"",          u"a b",  u"C:\\dir\\", u"quote\"in", u"\\\\server\\share",
                                              u"tab\there", u"\\\"", u"end\\\\",   u"ünïcode"};
  // The program path holds a space, so the split must also keep the first element whole.
  std::vector<std::u16string> line{u"C:\\Program Files\\Tovik\\TovikCore.exe"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  const auto split = splitWindowsCommandLine(joinWindowsArguments(line));
  EXPECT_EQ(split, line);
}

}  // namespace
}  // namespace tovik::win
