// The settings pages' thresholds and formats as tables.

#include "pages/settings/settings_rules.h"

#include <gtest/gtest.h>

#include "l10n/lookup_app_localizations.h"

namespace tovik {
namespace {

TEST(SettingsRulesTest, LayoutThresholds) {
  struct Case {
    double width;
    bool compact;
    bool twoColumns;
    int side;
  };
  // The pairs sit on either side of each limit: 720 is still compact with side margins of 14 and
  // 721 is not, with 28; 900 still has one column and 901 has two.
  for (const Case& c : {Case{480, true, false, 14}, Case{720, true, false, 14}, Case{721, false, false, 28},
                        Case{900, false, false, 28}, Case{901, false, true, 28}, Case{1200, false, true, 28}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(settingsCompactLayout(c.width), c.compact);
    EXPECT_EQ(settingsTwoColumns(c.width), c.twoColumns);
    EXPECT_EQ(settingsContentPadding(c.width), QMargins(c.side, 20, c.side, 36));
  }
}

TEST(SettingsRulesTest, ThemeChoicesStandSideBySideWhileThreeOfTheWidestFit) {
  // Compact: 16 + 6 + 2 * 5 = 32 beside the label; wide: 18 + 8 + 2 * 8 = 42.
  struct Case {
    double available;
    int label;
    double window;
    bool sideBySide;
  };
  // Each pair is an exact fit and one pixel less. With a label of 40 in a compact window, 3 * 72 =
  // 216 fits and 215 does not; in a wide one, 3 * 82 = 246 fits and 245 does not.
  for (const Case& c : {Case{3 * (40 + 32), 40, 480, true}, Case{3 * (40 + 32) - 1, 40, 480, false},
                        Case{3 * (40 + 42), 40, 1200, true}, Case{3 * (40 + 42) - 1, 40, 1200, false}}) {
    SCOPED_TRACE(c.available);
    EXPECT_EQ(themeOptionsSideBySide(c.available, c.label, c.window), c.sideBySide);
  }
}

TEST(SettingsRulesTest, TheSliderShowsAndStoresOnlyQuarterSteps) {
  struct Case {
    double position;
    int value;
  };
  // Positions go to the nearest multiple of 25, halves upwards, and are then held within 25 to
  // 150. So 37.4 gives 25 and 37.5 gives 50; 112.5 is 4.5 steps and gives 125; 0 is raised to 25
  // and 400 lowered to 150.
  for (const Case& c : {Case{0, 25}, Case{25, 25}, Case{37.4, 25}, Case{37.5, 50}, Case{62.6, 75}, Case{99.5, 100},
                        Case{112.4, 100}, Case{112.5, 125}, Case{149.9, 150}, Case{400, 150}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(connectButtonSliderValue(c.position), c.value);
  }
}

TEST(SettingsRulesTest, LanguageNamesAreNativeAndOnlyFollowSystemIsTranslated) {
  const auto en = lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}});
  const auto fa = lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}});
  using L = LanguageCode;
  for (const auto* texts : {en.get(), fa.get()}) {
    EXPECT_EQ(languageNativeLabel(*texts, L::en), QStringLiteral("English"));
    EXPECT_EQ(languageNativeLabel(*texts, L::ru), QStringLiteral("Русский"));
    EXPECT_EQ(languageNativeLabel(*texts, L::fa), QStringLiteral("فارسی"));
    EXPECT_EQ(languageNativeLabel(*texts, L::zh), QStringLiteral("简体中文"));
    EXPECT_EQ(languageNativeLabel(*texts, L::zhHant), QStringLiteral("繁體中文"));
  }
  EXPECT_EQ(languageNativeLabel(*en, L::system), QStringLiteral("Follow system"));
  // Only a difference from English is required, so the Persian wording can change without touching
  // this test.
  EXPECT_NE(languageNativeLabel(*fa, L::system), QStringLiteral("Follow system"));
  EXPECT_EQ(languageNameDirection(L::fa), std::optional(Qt::RightToLeft));
  EXPECT_EQ(languageNameDirection(L::zh), std::optional(Qt::LeftToRight));
  // The system entry is translated text, so it has no direction of its own, unlike the native
  // names.
  EXPECT_EQ(languageNameDirection(L::system), std::nullopt);
}

TEST(SettingsRulesTest, BackupTimesAreNumericWithTwentyFourHours) {
  // The 59 seconds show that the text drops seconds and does not round up to 21:06. The expected
  // text is wrapped in U+2066 and U+2069, the Unicode left-to-right isolate and its end, so the
  // digits keep their order in a right-to-left window.
  const QDateTime time(QDate(2026, 3, 7), QTime(21, 5, 59), Qt::LocalTime);
  EXPECT_EQ(backupTimeText(time), QChar(0x2066) + QStringLiteral("2026-03-07 21:05") + QChar(0x2069));
}

}  // namespace
}  // namespace tovik
