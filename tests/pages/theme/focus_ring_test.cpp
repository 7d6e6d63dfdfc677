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
#include "pages/theme/style_roles.h"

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

  // A click on a button does not ring it.
  button->setFocus(Qt::MouseFocusReason);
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

QColor over(const QColor& top, const QColor& under) {
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(a * top.redF() + (1 - a) * under.redF()),
                          static_cast<float>(a * top.greenF() + (1 - a) * under.greenF()),
                          static_cast<float>(a * top.blueF() + (1 - a) * under.blueF()));
}

void expectNear(const QColor& seen, const QColor& expected) {
  EXPECT_NEAR(seen.red(), expected.red(), 4) << seen.name().toStdString() << " vs " << expected.name().toStdString();
  EXPECT_NEAR(seen.green(), expected.green(), 4)
      << seen.name().toStdString() << " vs " << expected.name().toStdString();
  EXPECT_NEAR(seen.blue(), expected.blue(), 4) << seen.name().toStdString() << " vs " << expected.name().toStdString();
}

// Keyboard focus on a button is a ring in the ring colour around it; the button itself keeps
// the fill it has unfocused, so it never looks chosen. Light and dark, filled and outlined.
TEST(FocusRing, AButtonReachedByTheKeyboardIsRingedAndKeepsItsFill) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    AppTheme::apply(AppTheme::material(brightness, false, std::nullopt));
    const AppPalette& p = ColorManager::instance().palette();
    QWidget window;
    window.resize(400, 200);
    auto* filled = new QPushButton(QStringLiteral("Go"), &window);
    filled->setGeometry(40, 40, 100, 40);
    auto* outlined = new QPushButton(QStringLiteral("Back"), &window);
    setVariant(outlined, ButtonVariant::outline);
    outlined->setGeometry(40, 120, 100, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window coming up hands its first control the focus by itself: no key, no ring.
    EXPECT_TRUE(!FocusRing::current() || !FocusRing::current()->isVisible());
    for (QPushButton* button : {filled, outlined}) {
      SCOPED_TRACE(button->text().toStdString());
      const QColor fill = button == filled ? p.button : p.card;
      button->setFocus(Qt::MouseFocusReason);
      expectNear(window.grab().toImage().pixelColor(button->x() + 10, button->y() + 20), fill);
      // Tab reaches the button from the other one.
      QWidget* other = button == filled ? outlined : filled;
      other->setFocus(Qt::MouseFocusReason);
      QTest::keyClick(other, Qt::Key_Tab);
      ASSERT_EQ(QApplication::focusWidget(), button);
      FocusRing* ring = FocusRing::current();
      ASSERT_NE(ring, nullptr);
      EXPECT_EQ(ring->field(), button);
      EXPECT_FALSE(ring->ringsField());
      EXPECT_TRUE(ring->isVisible());
      EXPECT_EQ(ring->geometry(), FocusRing::controlArea(button->geometry()));
      const QImage image = window.grab().toImage();
      // Inside: the unfocused fill. The line: the ring colour, 2 px from 1 px outside the edge.
      expectNear(image.pixelColor(button->x() + 10, button->y() + 20), fill);
      expectNear(image.pixelColor(button->x() - 2, button->y() + 20), p.ring);
      expectNear(image.pixelColor(button->x() + 50, button->y() + button->height() + 1), p.ring);
      expectNear(image.pixelColor(button->x() - 5, button->y() + 20), p.canvas);
    }
  }
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
}

// A field that shows an error keeps the whole ring while focused, in the error colour, also
// where its container leaves no room around it.
TEST(FocusRing, AFieldInErrorKeepsTheWholeRingInTheErrorColour) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const AppPalette& p = ColorManager::instance().palette();
  QWidget window;
  window.resize(400, 200);
  auto* tight = new QWidget(&window);
  tight->setGeometry(40, 40, 200, 40);
  auto* column = new QVBoxLayout(tight);
  column->setContentsMargins(0, 0, 0, 0);
  auto* field = new QLineEdit;
  column->addWidget(field);
  auto* below = new QLineEdit(&window);
  below->setGeometry(40, 120, 200, 40);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  field->setFocus(Qt::MouseFocusReason);
  FocusRing* ring = FocusRing::current();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->field(), field);
  EXPECT_EQ(ring->parentWidget(), &window);
  const QRect shown(field->mapTo(&window, QPoint(0, 0)), field->size());
  EXPECT_EQ(ring->geometry(), FocusRing::area(shown));
  // A point of the band on each side: 3 px outside the field.
  const QPoint c = shown.center();
  const QList<QPoint> band = {QPoint(shown.left() - 3, c.y()), QPoint(c.x(), shown.top() - 3),
                              QPoint(shown.right() + 3, c.y()), QPoint(c.x(), shown.bottom() + 3)};
  QImage image = window.grab().toImage();
  for (const QPoint at : band) expectNear(image.pixelColor(at), over(FocusRing::color(p), p.canvas));

  field->setProperty("error", true);
  QCoreApplication::processEvents();
  image = window.grab().toImage();
  for (const QPoint at : band) expectNear(image.pixelColor(at), over(FocusRing::errorColor(p), p.canvas));

  // A neighbour made after the ring does not cover it.
  auto* late = new QWidget(&window);
  late->setAutoFillBackground(true);
  late->setGeometry(shown.left() - 10, shown.bottom() + 1, shown.width() + 20, 10);
  late->show();
  QCoreApplication::processEvents();
  expectNear(window.grab().toImage().pixelColor(band[3]), over(FocusRing::errorColor(p), p.canvas));
}

}  // namespace
}  // namespace tovik
