// The direct regions page over every region code of two letters: only the rows in sight exist as
// widgets, a choice is drawn by the row in place, and a search gives the list its matching rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "pages/connect/routing/direct_regions/direct_regions_page.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

TEST(DirectRegionsPageTest, ManyRegionsKeepOnlyTheRowsInSightAndAChoiceRedrawsItsRow) {
  QStringList all;
  for (char first = 'A'; first <= 'Z'; ++first) {
    for (char second = 'A'; second <= 'Z'; ++second) all << QString(QChar(first)) + QChar(second);
  }
  const DirectRegionsController::RegionCodes codes = [all]() -> QCoro::Task<QStringList> { co_return all; };
  QWidget window;
  window.resize(900, 700);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new DirectRegionsPage({}, codes);
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(test::waitUntil([page] { return !page->controller().state().busy; }));
  test::settle();
  const auto rowWidgets = [page] { return int(page->rowList().findChildren<RoutingChoiceRow*>().size()); };
  const int screenful = 700 / 56 + 12;
  EXPECT_EQ(page->rowList().count(), all.size());
  EXPECT_GT(rowWidgets(), 0);
  EXPECT_LE(rowWidgets(), screenful);

  RoutingChoiceRow* second = page->row(QStringLiteral("AB"));
  ASSERT_NE(second, nullptr);
  const int made = rowWidgets();
  QTest::mouseClick(second, Qt::LeftButton);
  EXPECT_EQ(page->controller().state().selected, QStringList{QStringLiteral("AB")});
  test::settle();
  EXPECT_EQ(page->row(QStringLiteral("AB")), second);
  EXPECT_TRUE(second->isSelected());
  EXPECT_EQ(rowWidgets(), made);
  // A press on the chosen region asks for it again: it stays chosen, on the screen and for a
  // screen reader.
  QTest::mouseClick(second, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(page->controller().state().selected, QStringList{QStringLiteral("AB")});
  EXPECT_TRUE(second->isSelected());
  EXPECT_TRUE(second->isChecked());

  auto* search = window.findChild<RoutingSearchField*>(QStringLiteral("direct-regions-search"));
  ASSERT_NE(search, nullptr);
  QTest::keyClicks(search, QStringLiteral("ZQ"));
  test::settle();
  ASSERT_EQ(page->rowList().count(), 1);
  ASSERT_NE(page->row(QStringLiteral("ZQ")), nullptr);
  EXPECT_FALSE(page->row(QStringLiteral("ZQ"))->isSelected());
  EXPECT_LE(rowWidgets(), screenful);
}

}  // namespace
}  // namespace tovik
