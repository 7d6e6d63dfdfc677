// The manual order page as a user meets it: the move buttons at the ends, a move, the notice
// with "Reload order" after a failed save, back refused while saving; and its screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "pages/servers/order/manual_order_page.h"
#include "pages/servers/order/manual_order_row.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/settle.h"

namespace tovik::test {
namespace {

std::vector<std::int64_t> itemIds(const std::vector<ManualOrderItem>& items) {
  std::vector<std::int64_t> out;
  for (const ManualOrderItem& item : items) out.push_back(item.id);
  return out;
}

// Stands in for whoever opens the page. Its save ignores the ids it is given, since these tests
// look at the page and not at what would be stored.
struct Opener {
  std::exception_ptr saveFailure;
  // Holds only the save; a reload does not wait for it.
  std::shared_ptr<Completion> gate;
  std::vector<ManualOrderItem> loaded;

  ManualOrderParams params() {
    ManualOrderParams p;
    p.title = QStringLiteral("Arrange servers · Travel and holidays in the mountains, far from home");
    // The middle name is long enough to wrap, so the screenshots also cover a tall row between two
    // short ones.
    p.items = {{1, QStringLiteral("Frankfurt 1")},
               {2, QStringLiteral("Amsterdam · a very long server name that takes more than one line on a narrow "
                                  "window and more than two lines when the window is really narrow indeed")},
               {3, QStringLiteral("Tokyo")}};
    // Each call resets the reload answer to the starting list. A test that wants a different
    // answer has to set it after calling params().
    loaded = p.items;
    p.save = [this](std::vector<std::int64_t>, std::vector<std::int64_t>) -> QCoro::Task<void> {
      if (auto held = gate) co_await held->wait();
      if (saveFailure) std::rethrow_exception(saveFailure);
    };
    p.load = [this]() -> QCoro::Task<std::vector<ManualOrderItem>> { co_return loaded; };
    return p;
  }
};

// Finds a child whether or not it is shown. A missing one is reported by name, and null is
// returned to the caller.
template <typename T>
T* named(QWidget& root, const QString& name) {
  T* found = root.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

TEST(ManualOrderPage, MoveButtonsAtTheEndsAreOffAndAMoveRedraws) {
  Opener opener;
  ManualOrderPage page(opener.params());
  page.resize(900, 700);
  page.show();
  settle();
  // The number in a button's name is the item's id, not its position, so the same name follows the
  // item after a move.
  EXPECT_FALSE(named<QToolButton>(page, "move-up-1")->isEnabled());
  EXPECT_TRUE(named<QToolButton>(page, "move-down-1")->isEnabled());
  EXPECT_FALSE(named<QToolButton>(page, "move-down-3")->isEnabled());
  EXPECT_EQ(named<QToolButton>(page, "move-up-3")->toolTip(), "Move up");

  // From the keyboard: the focus stays with the item's button as it moves.
  named<QToolButton>(page, "move-down-1")->setFocus();
  // Space presses the focused button, the way a keyboard user would move the item.
  QTest::keyClick(named<QToolButton>(page, "move-down-1"), Qt::Key_Space);
  settle();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "move-down-1");
  EXPECT_EQ(itemIds(page.controller().state().items), (std::vector<std::int64_t>{2, 1, 3}));
  // The order is now 2, 1, 3: item 2 has become the first and cannot go up, while item 1 has left
  // the top and can.
  EXPECT_FALSE(named<QToolButton>(page, "move-up-2")->isEnabled());
  EXPECT_TRUE(named<QToolButton>(page, "move-up-1")->isEnabled());
  EXPECT_EQ(page.findChild<ManualOrderHandle*>()->accessibleName(), "Drag to reorder");
}

TEST(ManualOrderPage, DraggingAHandleOntoAnotherRowMovesTheItemThere) {
  Opener opener;
  ManualOrderPage page(opener.params());
  page.resize(900, 700);
  page.show();
  settle();
  // The gesture below goes from press to move without a pause, so it depends on a drag that needs
  // no holding first.
  ASSERT_TRUE(page.dragsAtOnce());
  const QList<ManualOrderRow*> rows = page.findChildren<ManualOrderRow*>();
  ASSERT_EQ(rows.size(), 3);
  ManualOrderHandle* first = rows[0]->handle();
  const QPoint start = first->rect().center();
  // Over the last row, in the handle's own coordinates.
  const QPoint target = first->mapFrom(&page, rows[2]->mapTo(&page, rows[2]->rect().center()));
  QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, start);
  // A short first move lets the drag begin before the pointer jumps to the last row.
  QTest::mouseMove(first, start + QPoint(0, 20));
  QTest::mouseMove(first, target);
  QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, target);
  settle();
  // Item 1 is dropped on the row at index 2 and takes that index, so the other two move up by one.
  EXPECT_EQ(itemIds(page.controller().state().items), (std::vector<std::int64_t>{2, 3, 1}));
}

// A group of thousands of servers: only the rows in sight exist, before and after a move, and the
// moved item's button keeps the keyboard focus.
TEST(ManualOrderPage, ManyItemsKeepOnlyTheRowsInSight) {
  Opener opener;
  ManualOrderParams params = opener.params();
  params.items.clear();
  for (int i = 1; i <= 2000; ++i) params.items.push_back({i, QStringLiteral("Server %1").arg(i)});
  ManualOrderPage page(params);
  page.resize(900, 700);
  page.show();
  // Qt reports a focus widget only for the active window, and the focus is checked below.
  page.activateWindow();
  settle();
  // Counts the row widgets anew at each call, because the set may change when the list is redrawn.
  const auto rows = [&page] { return int(page.findChildren<ManualOrderRow*>().size()); };
  // The division gives 14, and with 10 to spare at most 24 row widgets may exist for the 2000
  // items.
  const int screenful = 700 / 48 + 10;
  EXPECT_GT(rows(), 0);
  EXPECT_LE(rows(), screenful);
  QToolButton* down = named<QToolButton>(page, "move-down-2");
  ASSERT_NE(down, nullptr);
  down->setFocus();
  QTest::keyClick(down, Qt::Key_Space);
  settle();
  // Item 2 started at index 1 and moves down to index 2.
  EXPECT_EQ(itemIds(page.controller().state().items).at(2), 2);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "move-down-2");
  EXPECT_LE(rows(), screenful);
}

TEST(ManualOrderPage, AFailedSaveShowsTheNoticeAndReloadClearsIt) {
  Opener opener;
  opener.saveFailure = std::make_exception_ptr(FormatError("Group members changed; reload the order"));
  ManualOrderPage page(opener.params());
  page.resize(480, 700);
  page.show();
  settle();
  // isVisibleTo asks whether the label would be shown if the page were, so the result does not
  // depend on the state of the window.
  EXPECT_FALSE(named<QLabel>(page, "manual-order-notice")->isVisibleTo(&page));
  QTest::mouseClick(named<QPushButton>(page, "manual-order-save"), Qt::LeftButton);
  // Clicking only starts the save; its failure reaches the notice over the following turns of the
  // event loop.
  for (int i = 0; i < 5; ++i) settle();
  QLabel* notice = named<QLabel>(page, "manual-order-notice");
  EXPECT_TRUE(notice->isVisibleTo(&page));
  EXPECT_EQ(notice->text(), "The list changed. Reload it before arranging again.");
  QPushButton* reload = named<QPushButton>(page, "manual-order-reload");
  EXPECT_EQ(reload->text(), "Reload order");

  // The new list has a different order and one item fewer, so the page can only show it by really
  // loading again.
  opener.loaded = {{3, QStringLiteral("Tokyo")}, {1, QStringLiteral("Frankfurt 1")}};
  QTest::mouseClick(reload, Qt::LeftButton);
  for (int i = 0; i < 5; ++i) settle();
  EXPECT_FALSE(named<QLabel>(page, "manual-order-notice")->isVisibleTo(&page));
  EXPECT_EQ(itemIds(page.controller().state().items), (std::vector<std::int64_t>{3, 1}));
}

// The gate keeps the save unfinished, so the page can be examined in its busy state: cancel, back,
// the move buttons and the drag handle are all off.
TEST(ManualOrderPage, WhileSavingTheControlsAndBackAreOff) {
  Opener opener;
  opener.gate = Completion::create();
  ManualOrderPage page(opener.params());
  page.resize(900, 700);
  page.show();
  settle();
  QTest::mouseClick(named<QPushButton>(page, "manual-order-save"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(page.controller().state().busy);
  EXPECT_FALSE(named<QPushButton>(page, "manual-order-cancel")->isEnabled());
  EXPECT_FALSE(named<QToolButton>(page, "manual-order-back")->isEnabled());
  EXPECT_FALSE(named<QToolButton>(page, "move-down-1")->isEnabled());
  EXPECT_FALSE(page.findChild<ManualOrderHandle*>()->isEnabled());
  // Called directly because the back button is disabled; the page itself must refuse as well.
  page.goBack();
  EXPECT_TRUE(page.isVisible());
  // Lets the save finish while the page and the opener still exist, and shows that the busy state
  // ends with it.
  opener.gate->set();
  for (int i = 0; i < 5; ++i) settle();
  EXPECT_FALSE(page.controller().state().busy);
}

TEST(ManualOrderPage, DrawsInEveryLook) {
  for (const bool failed : {false, true}) {
    Opener opener;
    if (failed) opener.saveFailure = std::make_exception_ptr(FormatError("Group members changed; reload the order"));
    const QString screen = failed ? QStringLiteral("manual_order_notice") : QStringLiteral("manual_order");
    // The callback fills a window that shootScreen supplies, and what comes back is a list that
    // must be empty; its entries are joined into the failure message.
    const QStringList blank = shootScreen(screen, [&](QWidget& window) {
      auto* page = new ManualOrderPage(opener.params());
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      // Adding the page to the layout makes the window its parent, so the page is deleted together
      // with it.
      layout->addWidget(page);
      window.show();
      // Runs the failing save to its end before the drawing, so that the notice is already on the
      // page.
      if (failed) runTask(page->controller().save());
      settle();
    });
    EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
  }
}

}  // namespace
}  // namespace tovik::test
