/*
 * Checks the runner's pure rules by value: window placement scaled by DPI, the title bar theme,
 * and the conversion of start arguments to UTF-8.
 */
#include "platform/win/pure/runner_rules.h"

#include <gtest/gtest.h>

namespace tovik::win {
namespace {

TEST(RunnerRules, PlacementFollowsTheMonitorDpi) {
  const WindowPlacement request{10, 10, 1280, 720};
  struct Case {
    unsigned dpi;
    WindowPlacement expected;
  };
  // Each value is multiplied by dpi / 96, position as well as size: at 144 the factor is 1.5, so
  // 10 becomes 15 and 1280 becomes 1920.
  const Case cases[] = {
      {96, {10, 10, 1280, 720}},
      {144, {15, 15, 1920, 1080}},
      {120, {12, 12, 1600, 900}},  // 12.5 truncated
      {192, {20, 20, 2560, 1440}},
  };
  for (const auto& c : cases) EXPECT_EQ(scaleWindowPlacement(request, c.dpi), c.expected) << c.dpi;
}

TEST(RunnerRules, TitleBarThemeFromTheUserSetting) {
  // Zero means dark and any other tested value light. A missing setting stays without an answer
  // instead of becoming one of the two.
  EXPECT_EQ(darkTitleBar(0u), true);
  EXPECT_EQ(darkTitleBar(1u), false);
  EXPECT_EQ(darkTitleBar(7u), false);
  EXPECT_EQ(darkTitleBar(std::nullopt), std::nullopt);
}

TEST(RunnerRules, ArgumentsAsUtf8InOrder) {
  EXPECT_EQ(utf8FromWide(nullptr), "");
  EXPECT_EQ(utf8FromWide(u""), "");
  EXPECT_EQ(utf8FromWide(u"tovik://connect"), "tovik://connect");
  EXPECT_EQ(utf8FromWide(u"\u0633\u0644\u0627\u0645"), "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");
  EXPECT_EQ(utf8FromWide(u"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(utf8FromWide(u"\U0001F1E9"), "\xF0\x9F\x87\xA9");
  // Half a surrogate pair has no UTF-8 form. The whole text then becomes empty, as the lowFirst
  // case shows by losing its valid letter too.
  const std::u16string lone(1, char16_t(0xD83D));
  EXPECT_EQ(utf8FromWide(lone), "");
  const std::u16string lowFirst = {char16_t(0xDC00), u'a'};
  EXPECT_EQ(utf8FromWide(lowFirst), "");

  // The program name is dropped, while an empty or unconvertible argument stays as an empty string
  // so that later arguments keep their positions.
  const std::vector<std::u16string> commandLine = {u"Tovik.exe", u"tovik://import?data=a+b", u"", lone, u"\u0641"};
  EXPECT_EQ(entryArguments(commandLine), (std::vector<std::string>{"tovik://import?data=a+b", "", "", "\xD9\x81"}));
  EXPECT_TRUE(entryArguments(std::vector<std::u16string>{u"Tovik.exe"}).empty());
  EXPECT_TRUE(entryArguments(std::vector<std::u16string>{}).empty());
  // The single-string form has to split first: the quoted program path counts as one argument
  // despite its space, and the quoted empty argument survives.
  EXPECT_EQ(entryArguments(std::u16string_view(u"\"C:\\Program Files\\Tovik.exe\" \"tovik://connect\" \"\" a")),
            (std::vector<std::string>{"tovik://connect", "", "a"}));
}

}  // namespace
}  // namespace tovik::win
