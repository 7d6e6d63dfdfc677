#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/focus_ring.h"

namespace tovik {
namespace {

TEST(FocusRing, PicksTextInputsOnly) {
  QWidget window;
  auto* line = new QLineEdit(&window);
  auto* button = new QPushButton(&window);
  auto* fixedCombo = new QComboBox(&window);
  auto* editableCombo = new QComboBox(&window);
  editableCombo->setEditable(true);
  auto* spin = new QSpinBox(&window);
  struct Case {
    QWidget* focused;
    QWidget* field;
  };
  const Case cases[] = {
      {line, line},
      {button, nullptr},
      {fixedCombo, nullptr},
      {editableCombo, editableCombo},
      {editableCombo->lineEdit(), editableCombo},
      {spin->findChild<QLineEdit*>(), spin},
      {&window, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FocusRing::fieldOf(c.focused), c.field) << c.focused->metaObject()->className();
}

TEST(FocusRing, SurroundsTheFocusedFieldAndFollowsIt) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  QWidget window;
  window.resize(400, 200);
  auto* line = new QLineEdit(&window);
  line->setGeometry(40, 40, 200, 40);
  auto* button = new QPushButton(QStringLiteral("Go"), &window);
  button->setGeometry(40, 120, 100, 40);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  line->setFocus(Qt::TabFocusReason);
  FocusRing* ring = FocusRing::current();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->field(), line);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->parentWidget(), &window);
  EXPECT_EQ(ring->geometry(), QRect(35, 35, 210, 50));
  EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));

  // The band lies 2 to 5 px outside the field; 1 px outside is the canvas again.
  const QImage image = window.grab().toImage();
  const AppPalette& p = ColorManager::instance().palette();
  const QColor ring30 = FocusRing::color(p);
  const auto expected = [&](int channel, int canvas) {
    return static_cast<int>(std::lround(ring30.alphaF() * channel + (1 - ring30.alphaF()) * canvas));
  };
  const QColor band = image.pixelColor(36, 60);
  EXPECT_NEAR(band.red(), expected(p.primary.red(), p.canvas.red()), 3);
  EXPECT_NEAR(band.green(), expected(p.primary.green(), p.canvas.green()), 3);
  EXPECT_NEAR(band.blue(), expected(p.primary.blue(), p.canvas.blue()), 3);
  EXPECT_EQ(image.pixelColor(39, 60), p.canvas);
  EXPECT_EQ(image.pixelColor(33, 60), p.canvas);

  line->move(60, 50);
  EXPECT_EQ(ring->geometry(), QRect(55, 45, 210, 50));

  button->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(ring->isVisible());
  EXPECT_EQ(ring->field(), nullptr);

  // The field's parent going away takes the ring with it; the next field gets a new one.
  line->setFocus(Qt::TabFocusReason);
  {
    QWidget other;
    auto* second = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    second->setFocus(Qt::TabFocusReason);
    ASSERT_NE(FocusRing::current(), nullptr);
    EXPECT_EQ(FocusRing::current()->field(), second);
  }
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  line->setFocus(Qt::TabFocusReason);
  ASSERT_NE(FocusRing::current(), nullptr);
  EXPECT_EQ(FocusRing::current()->field(), line);
}

}  // namespace
}  // namespace tovik
