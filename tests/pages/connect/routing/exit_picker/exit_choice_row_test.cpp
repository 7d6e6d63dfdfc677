// The final-exit picker's painted row as a user meets it: its title and detail where a reader of
// the window's direction looks for them, a server's name as its owner wrote it, a long name on
// more lines in a taller row, and a press that asks for the choice without taking it.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <QTest>
#include <QVBoxLayout>

#include "pages/connect/routing/exit_picker/exit_choice_row.h"
#include "support/drawn_text.h"
#include "support/settle.h"

namespace tovik {
namespace {

// The row alone in a window of this direction and width.
struct RowWindow {
  QWidget window;
  ExitChoiceRow* row = nullptr;

  RowWindow(ExitChoiceRow::Options options, Qt::LayoutDirection direction, int width) {
    window.setLayoutDirection(direction);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    row = new ExitChoiceRow(std::move(options));
    column->addWidget(row);
    column->addStretch();
    window.resize(width, 200);
    window.show();
    test::settle();
  }
};

TEST(ExitChoiceRow, ItsTextsReadAsWrittenFromTheWindowsStartSide) {
  struct Case {
    QString title;
    bool titleIsName;
    Qt::LayoutDirection direction;
  };
  // Laid out as part of a right-to-left paragraph, each of these names would come out reordered
  // (the mark or the bracketed number at the other end); the Persian title is the catalogue's.
  const Case cases[] = {
      {QStringLiteral("VPN!"), true, Qt::RightToLeft},
      {QStringLiteral("Tokyo (2)"), true, Qt::RightToLeft},
      {QStringLiteral("fast-1 ..."), true, Qt::RightToLeft},
      {QStringLiteral("\u0628\u062f\u0648\u0646 \u062e\u0631\u0648\u062c\u06cc"), false, Qt::RightToLeft},
      {QStringLiteral("Tokyo (2)"), true, Qt::LeftToRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString() + (c.direction == Qt::RightToLeft ? " rtl" : " ltr"));
    ExitChoiceRow::Options options;
    options.title = c.title;
    options.titleIsName = c.titleIsName;
    options.detail = QStringLiteral("VLESS");
    RowWindow shown(options, c.direction, 480);
    ExitChoiceRow& row = *shown.row;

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

TEST(ExitChoiceRow, ALongNameTakesMoreLinesAndALongDetailIsCut) {
  ExitChoiceRow::Options options;
  options.title = QStringLiteral("a server with a very long name that cannot stand on one line");
  options.titleIsName = true;
  options.detail = QStringLiteral("outbound \u00b7 VLESS \u00b7 a detail far too long to fit beside the others");
  RowWindow shown(options, Qt::LeftToRight, 280);
  ExitChoiceRow& row = *shown.row;

  EXPECT_GT(row.height(), ExitChoiceRow::kMinimumHeight);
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
  EXPECT_EQ(row.height(), ExitChoiceRow::kMinimumHeight);
}

TEST(ExitChoiceRow, APressAsksForTheChoiceAndThePageDecidesIt) {
  ExitChoiceRow::Options options;
  options.title = QStringLiteral("Frankfurt");
  RowWindow shown(options, Qt::LeftToRight, 480);
  ExitChoiceRow& row = *shown.row;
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
