/*
 * Shows a real tooltip under the dark theme and checks the shadow effect attached to it, the room
 * its window leaves for that shadow and the pixels it draws. The tooltip is made by Qt, so the
 * test has to search for it among the top-level windows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QTest>
#include <QToolTip>

#include "pages/theme/app_style.h"
#include "pages/theme/app_theme.h"

namespace tovik {
namespace {

QLabel* shownTooltip() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // QTipLabel is private to Qt and can be recognised only by its class name. A hidden one left
    // from an earlier tooltip is passed over.
    if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w);
  }
  return nullptr;
}

TEST(TooltipShadow, FallsBelowTheBoxInsideTheTooltipWindow) {
  AppTheme::apply(AppTheme::material(Brightness::dark, false, std::nullopt));
  QWidget window;
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("Close dialog"), &window);
  QLabel* tip = shownTooltip();
  ASSERT_NE(tip, nullptr);

  auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(tip->graphicsEffect());
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 31));  // black at 12 %
  EXPECT_EQ(shadow->offset(), QPointF(0, 4));
  EXPECT_EQ(shadow->blurRadius(), 12);
  EXPECT_TRUE(tip->testAttribute(Qt::WA_TranslucentBackground));

  // The window leaves room for the shadow: 8 above, 12 at the sides, 16 below the box.
  const QSize text = tip->fontMetrics().size(0, tip->text());
  // In sum at least 42 px wider and 34 px higher than the text.
  EXPECT_GE(tip->width(), text.width() + 2 * 12 + 2 * 8 + 2);
  EXPECT_GE(tip->height(), text.height() + 8 + 16 + 2 * 4 + 2);
  const QImage image = tip->grab().toImage();
  EXPECT_EQ(image.pixelColor(2, tip->height() / 2).alpha(), 0);                   // margin: see-through
  EXPECT_EQ(image.pixelColor(tip->width() / 2, tip->height() / 2).alpha(), 255);  // the box itself
  QToolTip::hideText();
}

}  // namespace
}  // namespace tovik
