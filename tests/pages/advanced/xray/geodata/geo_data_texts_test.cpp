// How the routing-data pages write sources and outside texts, as tables.

#include <gtest/gtest.h>

#include "pages/advanced/xray/geodata/geo_data_file_controller.h"
#include "pages/advanced/xray/geodata/geo_data_texts.h"

namespace tovik::test {
namespace {

// Checks the text helpers of the routing-data pages as plain functions, with no store, page or
// window. Given inputs are compared with exact outputs: sizes, type labels, error lines, times,
// shortened outside texts, row heights and category matches. Missing values come out as a dash,
// and texts from outside are made to fit one line of a row. The search is also run over a hundred
// thousand categories.
TEST(GeoDataTextsTest, SizesTypesAndLines) {
  EXPECT_EQ(geoDataSizeText(std::nullopt), QStringLiteral("\u2014"));
  EXPECT_EQ(geoDataSizeText(512), QStringLiteral("512 B"));
  EXPECT_EQ(geoDataSizeText(1536), QStringLiteral("1.5 KiB"));
  EXPECT_EQ(geoDataTypeLabel(QStringLiteral("ip")), QStringLiteral("GeoIP"));
  EXPECT_EQ(geoDataTypeLabel(QStringLiteral("domain")), QStringLiteral("GeoSite"));
  EXPECT_EQ(geoDataTypeLabel(QStringLiteral("anything")), QStringLiteral("GeoSite"));
  GeoDataData row;
  row.name = QStringLiteral("Mine");
  EXPECT_EQ(geoDataFileName(row), QStringLiteral("Mine.dat"));
  EXPECT_EQ(geoDataErrorLine(row, QStringLiteral("failed\nHTTP 404")), QStringLiteral("Mine.dat: failed\nHTTP 404"));
}

TEST(GeoDataTextsTest, TimeIsTheShortDateAndTwentyFourHourTime) {
  // Built as local time, so the expected hour holds in whatever time zone the test runs.
  const QDateTime afternoon(QDate(2026, 3, 7), QTime(15, 4), Qt::LocalTime);
  EXPECT_EQ(geoDataTimeText(afternoon, QStringLiteral("en")), QStringLiteral("3/7/26 15:04"));
  // The expected ending comes from QLocale, because the digits follow the language too. The date
  // part is left unchecked for this language.
  EXPECT_TRUE(geoDataTimeText(afternoon, QStringLiteral("fa"))
                  .endsWith(QLocale(QStringLiteral("fa")).toString(QTime(15, 4), "HH:mm")));
  EXPECT_EQ(geoDataTimeText(QDateTime(), QStringLiteral("en")), QStringLiteral("\u2014"));
}

TEST(GeoDataTextsTest, OutsideTextsStayOnOneShortLine) {
  // Takes two UTF-16 units, and the limit counts units: "abc" with it is 5 long. A limit of 4
  // would fall inside the pair, so the whole character is dropped and the ellipsis added; a limit
  // of 5 keeps the text whole. The ellipsis itself is not counted, so 200 letters at a limit of 10
  // give 11 characters.
  const QString emoji = QStringLiteral("\U0001F600");
  const struct {
    QString in;
    int limit;
    QString out;
  } cases[] = {
      {"cn", 160, "cn"},
      {"a\nb\tc\rd", 160, "a b c d"},
      {QStringLiteral("x\u202Eevil\u2066"), 160, "x evil "},  // direction overrides cannot reorder the row
      {QString(200, u'a'), 10, QString(10, u'a') + QStringLiteral("\u2026")},
      {QStringLiteral("abc") + emoji, 4, QStringLiteral("abc\u2026")},  // never half a pair
      {QStringLiteral("abc") + emoji, 5, QStringLiteral("abc") + emoji},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(oneLineText(c.in, c.limit), c.out);
  }
}

TEST(GeoDataTextsTest, CategoryRowsAreAtLeastSixtySixHigh) {
  // 66 is a floor and not a fixed height: smaller values are raised to it, and 80 passes
  // unchanged.
  EXPECT_EQ(categoryRowHeight(0), 66);
  EXPECT_EQ(categoryRowHeight(40), 66);
  EXPECT_EQ(categoryRowHeight(80), 80);
}

TEST(GeoDataTextsTest, MatchingCodesOverManyCategories) {
  // The codes are handed over already in lower case; the query is the side that gets trimmed and
  // lowered.
  std::vector<QString> lowered;
  for (int i = 0; i < 100000; ++i) lowered.push_back(QStringLiteral("category-%1").arg(i));
  EXPECT_EQ(matchingCodes(lowered, QString()).size(), lowered.size());
  // The result holds positions, not texts; here the position equals the number in the name because
  // the list was filled from 0.
  EXPECT_EQ(matchingCodes(lowered, QStringLiteral(" CATEGORY-99999 ")), std::vector<int>{99999});
  EXPECT_EQ(matchingCodes(lowered, QStringLiteral("category-1234")).size(), 11u);  // 1234 and 12340..12349
  EXPECT_TRUE(matchingCodes(lowered, QStringLiteral("zzz")).empty());
  EXPECT_TRUE(matchingCodes({}, QStringLiteral("a")).empty());
}

}  // namespace
}  // namespace tovik::test
