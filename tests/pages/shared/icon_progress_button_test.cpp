// A progress button's indicator in the icon's place: the button changes in place, and the page
// around it is laid out again only when the button's size changes.
#include <gtest/gtest.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QWidget>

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
  QWidget* icon = nullptr;
  QWidget* indicator = nullptr;

  explicit Page(QIcon glyph) {
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new QLabel(QStringLiteral("Subscription")));
    button = new IconProgressButton(std::move(glyph), QStringLiteral("Check for updates"));
    row->addWidget(button);
    row->addStretch(1);
    window.resize(600, 80);
    window.show();
    test::settle();
    indicator = button->findChild<ButtonProgressIndicator*>();
    // The icon is the part beside the indicator that is not the label.
    if (!indicator) return;
    for (QWidget* part : indicator->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (part != button->labelWidget() && part != indicator) icon = part;
    }
  }
  // Where a part stands in the button.
  QRect inButton(const QWidget* part) const { return QRect(part->mapTo(button, QPoint()), part->size()); }
};

TEST(IconProgressButton, TheIndicatorTakesTheIconsPlaceWithoutLayingThePageOutAgain) {
  Page page(squareIcon());
  ASSERT_NE(page.icon, nullptr);
  ASSERT_NE(page.indicator, nullptr);
  ASSERT_TRUE(page.icon->isVisible());
  const QRect button = page.button->geometry();
  const QRect icon = page.inButton(page.icon);
  const QRect label = page.button->labelWidget()->geometry();
  EventCount window(&page.window, QEvent::LayoutRequest);

  page.button->setBusy(true);
  test::settle();
  EXPECT_TRUE(page.indicator->isVisible());
  EXPECT_FALSE(page.icon->isVisible());
  EXPECT_EQ(page.inButton(page.indicator), icon);
  EXPECT_EQ(page.button->labelWidget()->geometry(), label);
  EXPECT_EQ(page.button->geometry(), button);

  page.button->setBusy(false);
  test::settle();
  EXPECT_TRUE(page.icon->isVisible());
  EXPECT_FALSE(page.indicator->isVisible());
  EXPECT_EQ(page.inButton(page.icon), icon);
  EXPECT_EQ(page.button->geometry(), button);
  EXPECT_EQ(window.count, 0) << "a busy change of an iconed button laid the page out again";
}

TEST(IconProgressButton, AButtonWithoutAnIconGrowsByItsIndicatorAndShrinksBack) {
  Page page{QIcon()};
  ASSERT_NE(page.indicator, nullptr);
  const int plain = page.button->width();

  page.button->setBusy(true);
  test::settle();
  ASSERT_TRUE(page.indicator->isVisible());
  EXPECT_GT(page.button->width(), plain);
  // The label is not cut by the indicator: both stand inside the button, side by side.
  const QRect label = page.button->labelWidget()->geometry();
  EXPECT_TRUE(page.button->rect().contains(label));
  EXPECT_TRUE(page.button->rect().contains(page.inButton(page.indicator)));
  EXPECT_FALSE(label.intersects(page.inButton(page.indicator)));
  EXPECT_GE(label.width(), page.button->labelWidget()->sizeHint().width());

  page.button->setBusy(false);
  test::settle();
  EXPECT_EQ(page.button->width(), plain);
}

// A page keeps idle buttons' indicators hidden: they must not wake the UI thread while hidden,
// whether the button is free or its window is.
TEST(IconProgressButton, ItsIndicatorTurnsOnlyWhileShown) {
  Page page(squareIcon());
  ASSERT_NE(page.indicator, nullptr);
  EventCount ticks(page.indicator, QEvent::Timer);
  QTest::qWait(100);
  EXPECT_EQ(ticks.count, 0) << "a free button's indicator ticks";

  page.button->setBusy(true);
  EXPECT_TRUE(test::waitUntil([&] { return ticks.count >= 3; })) << "a busy button's indicator does not turn";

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
