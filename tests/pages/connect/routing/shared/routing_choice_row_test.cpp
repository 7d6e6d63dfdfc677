// The pickers' painted choice row as a user meets it: its title and detail where a reader of the
// window's direction looks for them, a server's name as its owner wrote it, a region's code and
// detail left to right beside their badge, a long name on more lines in a taller row, and a press
// that asks for the choice without taking it.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <optional>
#include <vector>
#include <QTest>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_choice_row.h"
#include "support/drawn_text.h"
#include "support/settle.h"

namespace tovik {
namespace {

// The row alone in a window of this direction and width.
struct RowWindow {
  QWidget window;
  RoutingChoiceRow* row = nullptr;

  RowWindow(RoutingChoiceRow::Options options, Qt::LayoutDirection direction, int width) {
    window.setLayoutDirection(direction);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    row = new RoutingChoiceRow(std::move(options));
    column->addWidget(row);
    column->addStretch();
    window.resize(width, 200);
    window.show();
    test::settle();
  }
};

TEST(RoutingChoiceRow, ItsTextsReadAsWrittenFromTheWindowsStartSide) {
  struct Case {
    QString title;
    bool titleIsName;
    Qt::LayoutDirection direction;
  };
  // Laid out as part of a right-to-left paragraph, each of these names would come out reordered
  // (the mark or the bracketed number at the other end), while the row keeps the name as given
  // for its reader and callers; the Persian title is the catalogue's.
  const Case cases[] = {
      {QStringLiteral("VPN!"), true, Qt::RightToLeft},
      {QStringLiteral("Tokyo (2)"), true, Qt::RightToLeft},
      {QStringLiteral("fast-1 ..."), true, Qt::RightToLeft},
      {QStringLiteral("\u0628\u062f\u0648\u0646 \u062e\u0631\u0648\u062c\u06cc"), false, Qt::RightToLeft},
      {QStringLiteral("Tokyo (2)"), true, Qt::LeftToRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString() + (c.direction == Qt::RightToLeft ? " rtl" : " ltr"));
    RoutingChoiceRow::Options options;
    options.title = c.title;
    options.titleIsName = c.titleIsName;
    options.detail = QStringLiteral("VLESS");
    RowWindow shown(options, c.direction, 480);
    RoutingChoiceRow& row = *shown.row;

    const test::DrawnText drawn = test::drawnText(row);
    ASSERT_EQ(drawn.lines().size(), 2u);
    QString title = c.title;
    // A right-to-left run is read from the right: on the screen it stands reversed.
    if (!c.titleIsName) std::reverse(title.begin(), title.end());
    EXPECT_EQ(drawn.visualLine(0), title);
    EXPECT_EQ(drawn.visualLine(1), QStringLiteral("VLESS"));
    // Both texts start right after the icon (18 px of padding, 20 of icon, 12 of gap).
    for (const auto& line : drawn.lines()) {
      if (c.direction == Qt::RightToLeft) {
        EXPECT_NEAR(line.back().right(), row.width() - 50, 2.5);
      } else {
        EXPECT_NEAR(line.front().left(), 50, 2.5);
      }
    }
    EXPECT_EQ(row.title(), c.title);
    EXPECT_EQ(row.accessibleName(), c.title);
    EXPECT_EQ(row.accessibleDescription(), QStringLiteral("VLESS"));
  }
}

TEST(RoutingChoiceRow, ARegionsBadgeAndDetailReadLeftToRightFromTheStartSide) {
  struct Case {
    QString title;
    QString detail;
    Qt::LayoutDirection direction;
  };
  // A bracketed ending is what a right-to-left paragraph would move to the other end.
  const Case cases[] = {
      {QStringLiteral("\u06a9\u0631\u0647 \u062c\u0646\u0648\u0628\u06cc"), QStringLiteral("Korea (2) \u00b7 KR"),
       Qt::RightToLeft},
      {QStringLiteral("South Korea"), QStringLiteral("Korea (2) \u00b7 KR"), Qt::LeftToRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction == Qt::RightToLeft ? "rtl" : "ltr");
    RoutingChoiceRow::Options options;
    options.badge = QStringLiteral("KR");
    options.title = c.title;
    options.detail = c.detail;
    options.detailLeftToRight = true;
    RowWindow shown(options, c.direction, 480);
    RoutingChoiceRow& row = *shown.row;
    const bool rtl = c.direction == Qt::RightToLeft;
    // From the window's start side: the edge of the row, 18 px of padding, the 34 px badge and
    // 12 px of gap.
    const auto fromStart = [&](qreal left, qreal right) { return rtl ? row.width() - right : left; };

    const test::DrawnText drawn = test::drawnText(row);
    std::optional<test::DrawnRun> badge;
    std::vector<std::vector<test::DrawnRun>> texts;
    for (const auto& line : drawn.lines()) {
      if (line.size() == 1 && line.front().text == QStringLiteral("KR")) {
        badge = line.front();
      } else {
        texts.push_back(line);
      }
    }
    ASSERT_TRUE(badge.has_value());
    EXPECT_NEAR(fromStart(badge->left(), badge->right()) + badge->width / 2, 18 + 17, 1.5);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(test::DrawnText(texts[1]).visualLine(0), c.detail);
    for (const auto& line : texts) EXPECT_NEAR(fromStart(line.front().left(), line.back().right()), 64, 2.5);
    EXPECT_EQ(row.height(), RoutingChoiceRow::kMinimumHeight);
    EXPECT_EQ(row.accessibleName(), c.title);
    EXPECT_EQ(row.accessibleDescription(), c.detail);
  }
}

TEST(RoutingChoiceRow, ALongNameTakesMoreLinesAndALongDetailIsCut) {
  RoutingChoiceRow::Options options;
  options.title = QStringLiteral("a server with a very long name that cannot stand on one line");
  options.titleIsName = true;
  options.detail = QStringLiteral("outbound \u00b7 VLESS \u00b7 a detail far too long to fit beside the others");
  RowWindow shown(options, Qt::LeftToRight, 280);
  RoutingChoiceRow& row = *shown.row;

  EXPECT_GT(row.height(), RoutingChoiceRow::kMinimumHeight);
  EXPECT_EQ(row.height(), row.heightForWidth(row.width()));
  const auto lines = test::drawnText(row).lines();
  ASSERT_GE(lines.size(), 3u);
  // The detail is the last line, cut at the texts' room with an ellipsis.
  const test::DrawnRun& detail = lines.back().back();
  EXPECT_TRUE(detail.text.endsWith(QChar(0x2026))) << detail.text.toStdString();
  EXPECT_LE(detail.right(), row.width() - 50 + 0.5);
  // A row with a short name is as tall as any other row.
  options.title = QStringLiteral("Tokyo");
  row.setOptions(options);
  test::settle();
  EXPECT_EQ(row.height(), RoutingChoiceRow::kMinimumHeight);
}

TEST(RoutingChoiceRow, APressAsksForTheChoiceAndThePageDecidesIt) {
  RoutingChoiceRow::Options options;
  options.title = QStringLiteral("Frankfurt");
  RowWindow shown(options, Qt::LeftToRight, 480);
  RoutingChoiceRow& row = *shown.row;
  QSignalSpy clicks(&row, &QAbstractButton::clicked);

  // Not chosen until the page says so: a press alone leaves it as it was.
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_FALSE(row.isChecked());
  EXPECT_FALSE(row.isSelected());

  // Chosen: a second press (or the space bar) keeps it chosen.
  options.selected = true;
  row.setOptions(options);
  EXPECT_TRUE(row.isChecked());
  QTest::mouseClick(&row, Qt::LeftButton);
  row.setFocus();
  QTest::keyClick(&row, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 3);
  EXPECT_TRUE(row.isChecked());

  // A row that cannot be chosen takes no press.
  options.selected = false;
  options.enabled = false;
  row.setOptions(options);
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 3);
  EXPECT_FALSE(row.isChecked());
}

}  // namespace
}  // namespace tovik
