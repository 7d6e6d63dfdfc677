// A progress button's turning ring in the icon's place: the button changes in place, and the page
// around it is laid out again only when the button's size changes.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

QIcon squareIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::black);
  return QIcon(pixmap);
}

// Counts the events of one type a widget receives.
class EventCount : public QObject {
 public:
  EventCount(QWidget* watched, QEvent::Type type) : type_(type) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == type_) ++count;
    return QObject::eventFilter(watched, event);
  }

 private:
  QEvent::Type type_;
};

struct Page {
  QWidget window;
  IconProgressButton* button = nullptr;

  explicit Page(QIcon glyph, Qt::LayoutDirection direction = Qt::LeftToRight) {
    window.setLayoutDirection(direction);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new QLabel(QStringLiteral("Subscription")));
    button = new IconProgressButton(std::move(glyph), QStringLiteral("Check for updates"));
    row->addWidget(button);
    row->addStretch(1);
    window.resize(600, 80);
    window.show();
    test::settle();
  }
  // What the button draws in the icon's place.
  QImage mark() const { return button->grab(button->markRect()).toImage(); }
};

// The ring takes the icon's place before the label (after it, right to left), 8 px from it, and
// the button draws the ring there instead of the icon; nothing around the button moves.
TEST(IconProgressButton, TheIndicatorTakesTheIconsPlaceWithoutLayingThePageOutAgain) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    Page page(squareIcon(), direction);
    const QRect button = page.button->geometry();
    const QRect icon = page.button->markRect();
    const QRect label = page.button->labelWidget()->geometry();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_LE(std::abs(icon.center().y() - page.button->rect().center().y()), 1) << "the icon stands mid-height";
    if (direction == Qt::LeftToRight) {
      EXPECT_EQ(icon.right() + 1 + 8, label.left());
    } else {
      EXPECT_EQ(label.right() + 1 + 8, icon.left());
    }
    const QImage iconDrawn = page.mark();
    EXPECT_FALSE(page.button->isTurning());
    EventCount window(&page.window, QEvent::LayoutRequest);

    page.button->setBusy(true);
    test::settle();
    EXPECT_TRUE(page.button->isTurning());
    EXPECT_EQ(page.button->markRect(), icon);
    EXPECT_NE(page.mark(), iconDrawn) << "the ring is not drawn in the icon's place";
    EXPECT_EQ(page.button->labelWidget()->geometry(), label);
    EXPECT_EQ(page.button->geometry(), button);

    page.button->setBusy(false);
    test::settle();
    EXPECT_FALSE(page.button->isTurning());
    EXPECT_EQ(page.button->markRect(), icon);
    EXPECT_EQ(page.mark(), iconDrawn) << "the icon is not drawn again once the button is free";
    EXPECT_EQ(page.button->geometry(), button);
    EXPECT_EQ(window.count, 0) << "a busy change of an iconed button laid the page out again";
  }
}

TEST(IconProgressButton, AButtonWithoutAnIconGrowsByItsIndicatorAndShrinksBack) {
  Page page{QIcon()};
  EXPECT_TRUE(page.button->markRect().isEmpty());
  const int plain = page.button->width();

  page.button->setBusy(true);
  test::settle();
  ASSERT_TRUE(page.button->isTurning());
  EXPECT_GT(page.button->width(), plain);
  // The label is not cut by the ring: both stand inside the button, side by side.
  const QRect label = page.button->labelWidget()->geometry();
  const QRect ring = page.button->markRect();
  EXPECT_EQ(ring.size(), QSize(16, 16));
  EXPECT_TRUE(page.button->rect().contains(label));
  EXPECT_TRUE(page.button->rect().contains(ring));
  EXPECT_FALSE(label.intersects(ring));
  EXPECT_GE(label.width(), page.button->labelWidget()->sizeHint().width());

  page.button->setBusy(false);
  test::settle();
  EXPECT_EQ(page.button->width(), plain);
  EXPECT_TRUE(page.button->markRect().isEmpty());
}

// A page keeps idle buttons: they must not wake the UI thread, and a busy one turns only while
// it is on screen, whether the button is free or its window is.
TEST(IconProgressButton, ItsIndicatorTurnsOnlyWhileShown) {
  Page page(squareIcon());
  EventCount ticks(page.button, QEvent::Timer);
  QTest::qWait(100);
  EXPECT_EQ(ticks.count, 0) << "a free button ticks";

  page.button->setBusy(true);
  EXPECT_TRUE(test::waitUntil([&] { return ticks.count >= 3; })) << "a busy button's ring does not turn";
  const QImage drawn = page.mark();
  EXPECT_TRUE(test::waitUntil([&] { return page.mark() != drawn; })) << "the ring is drawn where it stood";

  page.window.hide();
  test::settle();
  ticks.count = 0;
  QTest::qWait(100);
  EXPECT_EQ(ticks.count, 0) << "a busy button in a hidden window ticks";

  page.window.show();
  EXPECT_TRUE(test::waitUntil([&] { return ticks.count >= 3; })) << "it does not turn again when shown";

  page.button->setBusy(false);
  test::settle();
  ticks.count = 0;
  QTest::qWait(100);
  EXPECT_EQ(ticks.count, 0) << "a button set free still ticks";
}

}  // namespace
}  // namespace tovik
