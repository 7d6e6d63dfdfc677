// The compact header's rules: the meta line's time of day or date, the interval and the count,
// and an announcement cut to three lines.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "l10n/lookup_app_localizations.h"
#include "pages/connect/home_group_rules.h"

namespace tovik {
namespace {

TEST(CompactMetaLine, TodayShowsTheTimeOtherDaysTheDate) {
  const auto texts = lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}});
  const QDateTime now(QDate(2026, 6, 10), QTime(15, 30));
  struct Case {
    std::optional<QDateTime> checked;
    std::optional<int> interval;
    std::optional<qint64> count;
    QString line;
  };
  for (const Case& c :
       {Case{QDateTime(QDate(2026, 6, 10), QTime(9, 5)), 12, std::nullopt, "09:05 | updates every 12 hours"},
        Case{QDateTime(QDate(2026, 6, 9), QTime(23, 59)), std::nullopt, 3, "6/9 | 3 servers"},
        Case{std::nullopt, 1, 1, "updates every hour | 1 server"},
        Case{std::nullopt, std::nullopt, std::nullopt, ""}}) {
    EXPECT_EQ(compactMetaLine(*texts, c.checked, now, c.interval, c.count), c.line);
  }
}

TEST(ClampToLines, ThreeLinesWithAnEllipsisAndMoreOnlyWhenLonger) {
  const QFont font;
  const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("a fairly short line")) + 4;
  const ClampedText fits = clampToLines(QStringLiteral("Maintenance tonight"), font, width);
  EXPECT_FALSE(fits.more);
  EXPECT_EQ(fits.text, "Maintenance tonight");
  const QString four = QStringLiteral("first line of text second line of text third line of text fourth line of text");
  const ClampedText cut = clampToLines(four, font, width);
  EXPECT_TRUE(cut.more);
  EXPECT_EQ(cut.text.count(QLatin1Char('\n')), 2);
  EXPECT_TRUE(cut.text.endsWith(QStringLiteral("…")));
}

// The controls stand beside the name line from twice the control size plus 128 px (192 on the
// desktop) on, or, in the compact layout with "Send logs" among them, three times plus 80 (176).
TEST(HeaderControlsBeside, FromTheWidthTheControlsNeed) {
  struct Case {
    int width;
    bool compact;
    int controlSize;
    bool beside;
  };
  for (const Case& c : {Case{192, false, 32, true}, Case{191, false, 32, false}, Case{176, true, 32, true},
                        Case{175, true, 32, false}, Case{176, false, 32, false}, Case{191, true, 32, true},
                        Case{224, false, 48, true}, Case{223, false, 48, false}, Case{224, true, 48, true},
                        Case{0, false, 32, false}}) {
    EXPECT_EQ(headerControlsBeside(c.width, c.compact, c.controlSize), c.beside)
        << c.width << (c.compact ? " compact" : "") << " with controls of " << c.controlSize;
  }
}

}  // namespace
}  // namespace tovik
