// The lazy row list: row tops over changing heights, and the list in a scroll area making
// widgets only for the rows in sight, reusing them while scrolling, measuring rows without a
// fixed height and keeping a widget with its row when the data changes.

#include <gtest/gtest.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/rows/row_offsets.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

TEST(RowOffsets, TopsAndTheRowAtAHeight) {
  RowOffsets offsets;
  const std::vector<int> heights{10, 0, 30, 5, -4, 20};  // a negative height counts as 0
  offsets.reset(static_cast<int>(heights.size()), [&](int i) { return heights[static_cast<std::size_t>(i)]; });
  EXPECT_EQ(offsets.total(), 65);
  struct Case {
    std::int64_t y;
    int index;
  };
  // Rows of height 0 never cover a height; past either end: the first or the last row.
  for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{9, 0}, Case{10, 2}, Case{39, 2}, Case{40, 3}, Case{44, 3},
                       Case{45, 5}, Case{64, 5}, Case{1000, 5}}) {
    EXPECT_EQ(offsets.indexAt(c.y), c.index) << c.y;
  }
  for (const auto& [index, top] :
       std::vector<std::pair<int, int>>{{0, 0}, {1, 10}, {2, 10}, {3, 40}, {5, 45}, {6, 65}}) {
    EXPECT_EQ(offsets.top(index), top) << index;
  }
  offsets.setHeight(1, 7);
  EXPECT_EQ(offsets.top(3), 47);
  EXPECT_EQ(offsets.indexAt(12), 1);
  EXPECT_EQ(offsets.total(), 72);
  offsets.reset(0, [](int) { return 1; });
  EXPECT_EQ(offsets.indexAt(3), -1);
  EXPECT_EQ(offsets.total(), 0);
}

// A large list against a plain sum of its heights after many changes.
TEST(RowOffsets, AgreeWithAPlainSumAfterChanges) {
  const int count = 1037;
  std::vector<int> heights(count);
  for (int i = 0; i < count; ++i) heights[static_cast<std::size_t>(i)] = (i * 7) % 13;
  RowOffsets offsets;
  offsets.reset(count, [&](int i) { return heights[static_cast<std::size_t>(i)]; });
  for (int i = 0; i < count; i += 17) {
    heights[static_cast<std::size_t>(i)] = 40 + i % 5;
    offsets.setHeight(i, heights[static_cast<std::size_t>(i)]);
  }
  std::int64_t sum = 0;
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(offsets.top(i), sum) << i;
    if (heights[static_cast<std::size_t>(i)] > 0) ASSERT_EQ(offsets.indexAt(sum), i);
    sum += heights[static_cast<std::size_t>(i)];
  }
  EXPECT_EQ(offsets.total(), sum);
}

// A turn of making rows ahead makes one at least, even with no time left, so that the rows come
// however busy the turns are; none when none is wanted; and says whether rows remain.
TEST(RowsAheadTurn, MakesOneAtLeastAndSaysWhetherRowsRemain) {
  struct Case {
    const char* name;
    int wanted;
    qint64 budgetNs;
    int made;
    bool remaining;
  };
  const Case cases[] = {
      {"nothing wanted", 0, kRowsAheadTurnNs, 0, false},
      {"no time, one wanted", 1, 0, 1, false},
      {"no time, more wanted", 3, 0, 1, true},
      {"time for all", 3, 60'000'000'000, 3, false},
  };
  for (const Case& c : cases) {
    int made = 0;
    const bool remaining = makeRowsAheadInTurn([&] { return made < c.wanted; }, [&] { ++made; }, c.budgetNs);
    EXPECT_EQ(made, c.made) << c.name;
    EXPECT_EQ(remaining, c.remaining) << c.name;
  }
}

// Rows of two kinds: every tenth a header (measured: two lines of text), the others labels of
// a fixed 30 px.
class LazyRowListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area_.setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list_ = new LazyRowList);
    column->addStretch();
    area_.setWidget(inner);
    area_.resize(300, 300);
    area_.show();
    for (int i = 0; i < 10000; ++i) names_.push_back(QStringLiteral("row %1").arg(i));
    list_->setRows(rows());
    test::settle();
  }

  LazyRows rows() {
    LazyRows r;
    r.count = static_cast<int>(names_.size());
    r.kind = [](int index) { return index % 10 == 0 ? 1 : 0; };
    r.create = [this](int) {
      ++created_;
      auto* label = new QLabel;
      label->setWordWrap(true);
      return label;
    };
    r.bind = [this](QWidget* widget, int index) {
      auto* label = static_cast<QLabel*>(widget);
      label->setText(index % 10 == 0 ? names_[static_cast<std::size_t>(index)] + QStringLiteral("\nheader")
                                     : names_[static_cast<std::size_t>(index)]);
      ++binds_;
    };
    r.height = [](int index) { return index % 10 == 0 ? std::nullopt : std::optional<int>(30); };
    r.estimatedHeight = 10;
    return r;
  }

  QLabel* label(int index) const { return static_cast<QLabel*>(list_->widgetAt(index)); }

  QScrollArea area_;
  LazyRowList* list_ = nullptr;
  std::vector<QString> names_;
  int created_ = 0;
  int binds_ = 0;
};

TEST_F(LazyRowListTest, OnlyRowsInSightHaveWidgetsWhichAreReusedWhileScrolling) {
  ASSERT_NE(label(0), nullptr);
  EXPECT_EQ(label(0)->text(), "row 0\nheader");
  EXPECT_EQ(list_->rowHeight(1), 30);
  // The header was measured from its two lines; headers out of sight keep the estimate.
  EXPECT_GT(list_->rowHeight(0), 20);
  EXPECT_EQ(list_->rowHeight(9990), 10);
  const int made = created_;
  EXPECT_LT(made, 40);
  EXPECT_EQ(label(5000), nullptr);

  QScrollBar* bar = area_.verticalScrollBar();
  for (int step = 0; step < 50; ++step) bar->setValue(bar->value() + 97);
  test::settle();
  EXPECT_EQ(label(0), nullptr);
  // A screenful and the rows around it, however far the list scrolled.
  EXPECT_LT(created_, 50) << "widgets of rows out of sight are reused";

  // The last row: a widget in its place, under the sight's bottom edge.
  list_->ensureVisible(9999);
  ASSERT_NE(label(9999), nullptr);
  EXPECT_EQ(label(9999)->text(), "row 9999");
  EXPECT_EQ(label(9999)->geometry(), QRect(0, list_->rowTop(9999), list_->width(), 30));
  EXPECT_EQ(list_->height(), list_->rowTop(9999) + 30);
  const QPoint inViewport = label(9999)->mapTo(area_.viewport(), QPoint(0, 0));
  EXPECT_GE(inViewport.y(), 0);
  EXPECT_LE(inViewport.y() + 30, area_.viewport()->height());
  EXPECT_LT(created_, 50);
  for (const int index : list_->boundRows()) {
    EXPECT_EQ(static_cast<QLabel*>(list_->widgetAt(index))->text().section('\n', 0, 0),
              names_[static_cast<std::size_t>(index)])
        << "a reused widget shows its new row";
  }
}

TEST_F(LazyRowListTest, NewDataKeepsEachWidgetWithItsRowAndFewerRowsReleaseTheRest) {
  QWidget* third = list_->widgetAt(3);
  ASSERT_NE(third, nullptr);
  names_[3] = QStringLiteral("renamed");
  list_->setRows(rows());
  EXPECT_EQ(list_->widgetAt(3), third);
  EXPECT_EQ(label(3)->text(), "renamed");

  names_.resize(2);
  list_->setRows(rows());
  test::settle();
  EXPECT_EQ(list_->boundRows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(list_->height(), list_->rowHeight(0) + 30);
  EXPECT_TRUE(third->isHidden());

  names_.clear();
  list_->setRows(rows());
  EXPECT_TRUE(list_->boundRows().empty());
  EXPECT_EQ(list_->height(), 0);
}

// Rows a keyboard user can be on: new data without the focused row hands the focus to the list,
// instead of to another row on its way to the pool (which laid the list out again in the middle
// of the change and freed its place twice).
TEST_F(LazyRowListTest, NewDataWithoutTheFocusedRowGivesTheFocusToTheList) {
  for (const int index : list_->boundRows()) list_->widgetAt(index)->setFocusPolicy(Qt::StrongFocus);
  area_.activateWindow();
  ASSERT_TRUE(test::waitUntil([&] { return area_.isActiveWindow(); }));
  QWidget* fifth = list_->widgetAt(5);
  fifth->setFocus();
  ASSERT_TRUE(fifth->hasFocus());
  names_.resize(2);
  list_->setRows(rows());
  test::settle();
  EXPECT_EQ(list_->boundRows(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(fifth->isHidden());
  EXPECT_TRUE(list_->hasFocus());
}

// A long scroll step binds the rows in sight at once and the rows of the margins around the sight
// in the next turn: those take the widgets the step let go (none is made), and no widget left
// over stays shown out of sight (a keyboard user could tab to it, a screen reader read it).
TEST_F(LazyRowListTest, AJumpBindsTheRowsInSightAtOnceAndItsMarginsInTheNextTurn) {
  // A screen with margins on both sides, as the list holds when it has scrolled a while.
  QScrollBar* bar = area_.verticalScrollBar();
  bar->setValue(50000);
  test::settle();
  const int made = created_;
  const int sightTop = 150000;
  bar->setValue(sightTop);
  const int sightBottom = sightTop + area_.viewport()->height();
  const auto inSight = [&](int index) {
    return list_->rowTop(index) < sightBottom && list_->rowTop(index) + list_->rowHeight(index) > sightTop;
  };
  const int first = list_->indexAt(sightTop);
  const int last = list_->indexAt(sightBottom - 1);
  for (int index = first; index <= last; ++index) {
    ASSERT_TRUE(inSight(index)) << index;
    ASSERT_NE(label(index), nullptr) << index;
    EXPECT_EQ(label(index)->text().section('\n', 0, 0), names_[static_cast<std::size_t>(index)]);
  }
  // Rows of a fixed height above, and any row below: measuring them cannot move the rows in sight.
  int above = first - 1;
  while (above % 10 == 0) --above;
  EXPECT_EQ(label(above), nullptr) << "the margin above waits for the next turn";
  EXPECT_EQ(label(last + 1), nullptr) << "the margin below waits for the next turn";

  test::settle();
  ASSERT_NE(label(above), nullptr);
  ASSERT_NE(label(last + 1), nullptr);
  EXPECT_EQ(label(last + 1)->text(), names_[static_cast<std::size_t>(last + 1)]);
  // (This screen may hold one header more than the last.)
  EXPECT_LE(created_ - made, 1) << "the margins take the widgets the step let go";
  const std::vector<int> bound = list_->boundRows();
  for (QLabel* widget : list_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const bool isBound = std::any_of(bound.begin(), bound.end(), [&](int index) { return label(index) == widget; });
    EXPECT_EQ(widget->isHidden(), !isBound) << widget->text().toStdString();
  }

  // A short step after it keeps the rows in sight and binds the margins at once.
  bar->setValue(sightTop + 60);
  EXPECT_NE(label(list_->indexAt(sightTop + 60 + area_.viewport()->height() + 100)), nullptr);
}

// After a jump, the rows of the margins are bound and measured in the next turn; where they keep
// the height they were taken to have, nothing in sight changes and the sight is drawn once for
// the step (a long scroll step drew every row in sight twice).
TEST(LazyRowListPaints, MarginsBoundAfterAJumpDoNotDrawTheSightAgain) {
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  auto* list = new LazyRowList;
  column->addWidget(list);
  column->addStretch();
  area.setWidget(inner);
  area.resize(300, 300);
  area.show();
  std::vector<QString> names;
  for (int i = 0; i < 10000; ++i) names.push_back(QStringLiteral("row %1").arg(i));
  // Rows that draw their own text (as the server rows do), measured at the height estimated.
  LazyRows rows;
  rows.count = static_cast<int>(names.size());
  rows.create = [](int) {
    auto* row = new QWidget;
    row->setMinimumHeight(30);
    return row;
  };
  rows.bind = [&names](QWidget* widget, int index) {
    widget->setObjectName(names[static_cast<std::size_t>(index)]);
    widget->update();
  };
  rows.estimatedHeight = 30;
  list->setRows(rows);
  test::settle();
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  list->installEventFilter(&paints);
  QScrollBar* bar = area.verticalScrollBar();
  for (const int sightTop : {40000, 90000, 150000}) {
    paints.count = 0;
    bar->setValue(sightTop);
    const int last = list->indexAt(sightTop + area.viewport()->height() - 1);
    ASSERT_EQ(list->widgetAt(last + 1), nullptr) << "the margin below waits for the next turn";
    test::settle();
    ASSERT_NE(list->widgetAt(last + 1), nullptr);
    EXPECT_EQ(list->widgetAt(last + 1)->objectName(), names[static_cast<std::size_t>(last + 1)]);
    EXPECT_EQ(paints.count, 1) << "the step's own frame, and none for its margins: " << sightTop;
  }
  // A row in sight that changes does draw it again.
  paints.count = 0;
  const int inSight = list->indexAt(150000 + 10);
  names[static_cast<std::size_t>(inSight)] = QStringLiteral("renamed");
  list->rebindVisible();
  test::settle();
  EXPECT_EQ(list->widgetAt(inSight)->objectName(), QStringLiteral("renamed"));
  EXPECT_GT(paints.count, 0);
}

// A row whose content grows (a panel opened in it) is measured again and pushes the rows below.
TEST_F(LazyRowListTest, ARowThatGrowsIsMeasuredAgain) {
  const int below = list_->rowTop(11);
  label(10)->setText(QStringLiteral("row 10\nheader\nwith\nmore\nlines"));
  test::settle();
  EXPECT_GT(list_->rowTop(11), below);
  EXPECT_EQ(list_->widgetAt(11)->y(), list_->rowTop(11));
}

// Heights laid out ahead are taken only when they are for as many rows as the list shows; a new
// width gives every row measured at the old one its estimate back, as a list laid out anew has it.
TEST_F(LazyRowListTest, HeightsLaidOutAheadAndANewWidthAgreeWithAListLaidOutAnew) {
  // Rows in sight measured, the others at their fixed height or the estimate (headers between
  // seenFrom and seenTo may keep a height measured at this width), each row's top the sum of the
  // heights above it.
  const auto laidOutAnew = [&](const LazyRowList& list, int seenFrom = -1, int seenTo = -1) {
    std::int64_t top = 0;
    const std::vector<int> bound = list.boundRows();
    for (int index = 0; index < list.count(); ++index) {
      if (list.rowTop(index) != top) return ::testing::AssertionFailure() << "row " << index << " moved";
      const bool inSight = std::find(bound.begin(), bound.end(), index) != bound.end();
      const bool seen = index >= seenFrom && index <= seenTo;
      const int expected = index % 10 != 0 ? 30
                           : inSight       ? list.widgetAt(index)->height()
                           : seen          ? list.rowHeight(index)
                                           : 10;
      if (list.rowHeight(index) != expected)
        return ::testing::AssertionFailure() << "row " << index << ": " << list.rowHeight(index) << " for " << expected;
      top += list.rowHeight(index);
    }
    if (list.height() != top) return ::testing::AssertionFailure() << "height " << list.height() << " for " << top;
    return ::testing::AssertionSuccess();
  };
  struct Case {
    const char* what;
    int aheadCount;
  };
  for (const Case c : {Case{"as many rows", 10000}, Case{"rows of an older build", 9990}, Case{"none", -1}}) {
    SCOPED_TRACE(c.what);
    LazyRows r = rows();
    if (c.aheadCount >= 0) {
      r.offsets.emplace();
      r.offsets->reset(c.aheadCount, [](int index) { return index % 10 == 0 ? 10 : 30; });
    }
    list_->forgetHeights();
    list_->setRows(std::move(r));
    test::settle();
    EXPECT_TRUE(laidOutAnew(*list_));
  }
  // The headers in sight were measured two lines high; out of sight, and narrower, they are
  // estimates again until seen.
  area_.verticalScrollBar()->setValue(3000);
  test::settle();
  area_.resize(120, 300);
  test::settle();
  EXPECT_EQ(list_->widgetAt(0), nullptr);
  EXPECT_TRUE(laidOutAnew(*list_, 50, 150));
  area_.verticalScrollBar()->setValue(0);
  test::settle();
  EXPECT_TRUE(laidOutAnew(*list_, 50, 150));
}

// A list nobody sees (its page under another, its window not shown yet) makes and binds no rows;
// once shown it makes the rows in sight and shows them with the facts given while it was hidden.
TEST_F(LazyRowListTest, AHiddenListMakesNoRowsAndShowsTheNewestFactsWhenShown) {
  area_.hide();
  const int binds = binds_;
  names_[3] = QStringLiteral("renamed while hidden");
  list_->rebindVisible();
  names_[4] = QStringLiteral("given new rows while hidden");
  list_->setRows(rows());
  test::settle();
  EXPECT_EQ(binds_, binds);
  area_.show();
  test::settle();
  ASSERT_NE(label(3), nullptr);
  EXPECT_EQ(label(3)->text(), "renamed while hidden");
  EXPECT_EQ(label(4)->text(), "given new rows while hidden");

  QScrollArea other;
  other.setWidgetResizable(true);
  auto* fresh = new LazyRowList;
  other.setWidget(fresh);
  other.resize(300, 300);
  const int created = created_;
  fresh->setRows(rows());
  test::settle();
  EXPECT_EQ(created_, created);
  other.show();
  test::settle();
  EXPECT_GT(created_, created);
  ASSERT_NE(fresh->widgetAt(3), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(fresh->widgetAt(3))->text(), "renamed while hidden");
}

// A keyboard user meets the rows in sight top to bottom, each row then its own button, between a
// page's header and its footer; also after a scroll hands the widgets to other rows, and with
// widgets made ahead and handed out last first. The header is made before the list, or after it
// and put above it (as a card makes its header in a later turn); the footer is made after both
// but before any row. The window's focus chain stays one ring holding each widget once.
TEST(LazyRowListFocus, TabMeetsTheRowsInSightTopToBottomBetweenHeaderAndFooter) {
  for (const bool headerLater : {false, true}) {
    SCOPED_TRACE(headerLater ? "header made after the list" : "header made first");
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    QPushButton* header = headerLater ? nullptr : new QPushButton(QStringLiteral("header"), &page);
    if (header) column->addWidget(header);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    auto* list = new LazyRowList;
    list->setOverscan(0);
    area->setWidget(list);
    column->addWidget(area);
    if (headerLater) {
      header = new QPushButton(QStringLiteral("header"), &page);
      column->insertWidget(0, header);
    }
    auto* footer = new QPushButton(QStringLiteral("footer"), &page);
    column->addWidget(footer);
    // Rows made ahead, each a focusable row holding a button; the list takes the last made first.
    std::vector<QWidget*> ahead;
    const auto makeRow = [list] {
      auto* row = new QWidget(list);
      row->setFocusPolicy(Qt::StrongFocus);
      auto* line = new QHBoxLayout(row);
      line->addWidget(new QLabel(row));
      line->addWidget(new QPushButton(QStringLiteral("menu"), row));
      row->hide();
      return row;
    };
    for (int i = 0; i < 12; ++i) ahead.push_back(makeRow());
    LazyRows rows;
    rows.count = 500;
    rows.create = [&](int) {
      if (ahead.empty()) return makeRow();
      QWidget* row = ahead.back();
      ahead.pop_back();
      return row;
    };
    rows.bind = [](QWidget* row, int index) { row->findChild<QLabel*>()->setText(QString::number(index)); };
    rows.height = [](int) { return std::optional<int>(40); };
    list->setRows(std::move(rows));
    page.resize(300, 400);
    page.show();
    test::settle();

    const auto expectTabOrder = [&] {
      std::vector<QWidget*> expected{header};
      for (const int index : list->boundRows()) {
        QWidget* row = list->widgetAt(index);
        expected.push_back(row);
        expected.push_back(row->findChild<QPushButton*>());
      }
      expected.push_back(footer);
      ASSERT_GE(expected.size(), 8u);
      // What a Tab reaches, from the window round to it again.
      std::vector<QWidget*> reached;
      for (QWidget* w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) reached.push_back(w);
      }
      EXPECT_EQ(reached, expected);
      // One ring: every widget of the window once, and back to the window both ways.
      std::vector<QWidget*> ring;
      for (QWidget* w = page.nextInFocusChain(); w != &page && ring.size() <= 10000; w = w->nextInFocusChain()) {
        ring.push_back(w);
      }
      std::vector<QWidget*> backwards;
      for (QWidget* w = page.previousInFocusChain(); w != &page && backwards.size() <= 10000;
           w = w->previousInFocusChain()) {
        backwards.push_back(w);
      }
      std::reverse(backwards.begin(), backwards.end());
      EXPECT_EQ(backwards, ring);
      const QList<QWidget*> all = page.findChildren<QWidget*>();
      std::vector<QWidget*> children(all.begin(), all.end());
      std::sort(ring.begin(), ring.end());
      std::sort(children.begin(), children.end());
      EXPECT_EQ(ring, children);
    };
    expectTabOrder();
    for (const int value : {100, 1000, 1040, 0}) {
      SCOPED_TRACE(value);
      area->verticalScrollBar()->setValue(value);
      test::settle();
      expectTabOrder();
    }
  }
}

}  // namespace
}  // namespace tovik
