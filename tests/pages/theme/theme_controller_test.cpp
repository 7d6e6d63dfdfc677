/*
 * Checks how branding text, brightness, window width and source id become the look in force.
 * SubscriptionBrand turns the provider's JSON into a colour profile, or into nothing when it is
 * unusable. AppThemeController combines the inputs into a target theme, announces it with
 * themeChanged and moves the palette there through an animation. The results are read from
 * process-wide objects: ColorManager, ZoroAppearance and the QApplication palette and style sheet.
 * That state outlives a single controller, so the tests return to the light look before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <array>
#include <functional>
#include <vector>

#include "pages/theme/app_theme_controller.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "service/servers/branding/subscription_brand.h"

namespace tovik {
namespace {

TEST(SubscriptionBrand, ReadsAndNormalisesProfiles) {
  // A faulty entry is dropped on its own and does not spoil the rest. " #ff8800 " is trimmed, put
  // in upper case and given full alpha, while "#abc" and the number 12 are left out, hence one
  // colour. Of the backgrounds "red" goes and "#11223344" keeps its own alpha. The intensity is
  // text instead of a number, so it stays unset.
  const auto profile = SubscriptionBrand::readColorProfile(QStringLiteral(
      R"(  {"buttonColor": " #ff8800 ", "powerIconColor": "#abc", "subsHeaderColor": 12,
           "backgroundColors": ["#000000", "red", "#11223344"],
           "backgroundGradientRotationAngle": 45, "backgroundGradientColorIntensity": "high"} )"));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->colors.size(), 1u);
  EXPECT_EQ(profile->colors.at(ZoroColorRole::buttonColor), "#FF8800FF");
  EXPECT_EQ(profile->backgroundColors, (QStringList{"#000000FF", "#11223344"}));
  EXPECT_EQ(profile->backgroundGradientRotationAngle, 45);
  EXPECT_FALSE(profile->backgroundGradientColorIntensity);

  // Here the whole text yields no profile: absent, not JSON, an array at the top, an empty object,
  // or entries that are all unusable. The sixth is well-formed and names a proper colour but is
  // padded with 40000 spaces; the seventh nests 600 arrays.
  const std::array<std::optional<QString>, 7> rejected{{
      std::nullopt,
      QStringLiteral("not json"),
      QStringLiteral("[\"#000000\"]"),
      QStringLiteral("{}"),
      QStringLiteral("{\"buttonColor\": \"blue\", \"backgroundColors\": \"#000000\"}"),
      QStringLiteral("{\"backgroundColors\": [") + QString(40000, QLatin1Char(' ')) + QStringLiteral("\"#000000\"]}"),
      QString(600, QLatin1Char('[')) + QString(600, QLatin1Char(']')),
  }};
  for (const auto& text : rejected) EXPECT_FALSE(SubscriptionBrand::readColorProfile(text));
}

// Runs the palette transition to its end, as the animation timer would.
void settle(AppThemeController& controller) {
  // Reaching the full duration also stops the animation, so the tests need neither an event loop
  // nor a real wait.
  controller.transition().setCurrentTime(controller.transition().duration());
}

TEST(AppThemeController, FollowsBrandingBrightnessAndWidth) {
  AppThemeController controller;
  // The spy is attached after construction, so it counts just the changes made below.
  QSignalSpy changes(&controller, &AppThemeController::themeChanged);
  EXPECT_EQ(ColorManager::instance().palette(), AppPalette::light());

  // A provider with a black background: the dark base on a black canvas, whatever the mode.
  controller.setBrand(QStringLiteral(R"({"backgroundColors": ["#000000"], "buttonColor": "#FF0000"})"), 4);
  settle(controller);
  EXPECT_TRUE(controller.theme().branded);
  EXPECT_EQ(ColorManager::instance().palette().canvas, QColor(0, 0, 0));
  // Only the canvas comes from the provider here; the card is still the built-in dark one although
  // the mode is light.
  EXPECT_EQ(ColorManager::instance().palette().card, AppPalette::dark().card);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_TRUE(ZoroAppearance::instance().forSource(4).active());
  controller.setBrightness(Brightness::dark);
  settle(controller);
  EXPECT_EQ(ColorManager::instance().palette().canvas, QColor(0, 0, 0));
  // One signal for the branding and one for the brightness. The second counts although the canvas
  // stayed black, and the steps of a transition add none.
  EXPECT_EQ(changes.count(), 2);

  // The same branding again changes nothing; a width on the same side of 720 neither.
  controller.setBrand(QStringLiteral(R"({"backgroundColors": ["#000000"], "buttonColor": "#FF0000"})"), 4);
  controller.setWindowWidth(1000);
  EXPECT_EQ(changes.count(), 2);
  // The limit itself belongs to the compact side: 720 is compact, 1000 is not.
  controller.setWindowWidth(720);
  EXPECT_TRUE(controller.theme().compact);
  EXPECT_EQ(changes.count(), 3);

  // Branding gone or unreadable: the built-in palette of the mode.
  controller.setBrand(QStringLiteral("{broken"), 4);
  settle(controller);
  EXPECT_FALSE(controller.theme().branded);
  // Dark, because the brightness set earlier is remembered while branding comes and goes.
  EXPECT_EQ(ColorManager::instance().palette(), AppPalette::dark());
  EXPECT_FALSE(ZoroAppearance::instance().of().active());
  controller.setBrightness(Brightness::light);
  settle(controller);
  EXPECT_EQ(ColorManager::instance().palette(), AppPalette::light());
}

TEST(AppThemeController, DeferredStartAppliesItsFirstLookOnceFromAllInputs) {
  AppThemeController::Inputs light;
  light.windowWidth = 1000;
  AppThemeController applied;  // the built-in light look, applied at once
  const QString lightSheet = qApp->styleSheet();

  {
    AppThemeController controller(AppThemeController::Start::deferred);
    QSignalSpy changes(&controller, &AppThemeController::themeChanged);
    // The sheet is shared by the process, so an unchanged sheet shows that the deferred controller
    // has touched nothing so far.
    EXPECT_EQ(qApp->styleSheet(), lightSheet);  // nothing applied yet
    AppThemeController::Inputs first;
    first.brightness = Brightness::dark;
    first.windowWidth = 580;
    first.colorProfile = QStringLiteral(R"({"backgroundColors": ["#000000"], "buttonColor": "#FF0000"})");
    first.sourceId = 4;
    // Four inputs arrive in one call and give one signal; set one after another they could have
    // built several looks.
    controller.setInputs(first);
    // In force in one step: no transition from a look that was never shown.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(controller.transition().state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(controller.theme().compact);
    EXPECT_TRUE(controller.theme().branded);
    EXPECT_EQ(ColorManager::instance().palette().canvas, QColor(0, 0, 0));
    EXPECT_NE(qApp->styleSheet(), lightSheet);

    // Each input that changes the look rebuilds it once; inputs that keep it rebuild nothing.
    struct Case {
      const char* what;
      std::function<void(AppThemeController::Inputs&)> change;
      bool rebuilds;
    };
    // Each row alters one input of the dark, 580 wide, branded set from source 4. A new source id
    // counts as a change even with identical colours.
    const std::vector<Case> cases{
        {"the same inputs", [](AppThemeController::Inputs&) {}, false},
        {"a width on the same side of 720", [](AppThemeController::Inputs& in) { in.windowWidth = 700; }, false},
        {"a width past 720", [](AppThemeController::Inputs& in) { in.windowWidth = 900; }, true},
        {"the brightness", [](AppThemeController::Inputs& in) { in.brightness = Brightness::light; }, true},
        {"another branding source", [](AppThemeController::Inputs& in) { in.sourceId = 5; }, true},
        {"branding gone", [](AppThemeController::Inputs& in) { in.colorProfile.reset(); }, true},
    };
    for (const Case& c : cases) {
      AppThemeController::Inputs next = first;
      c.change(next);
      // Counted from here until the transition has settled, so a late second signal would fail the
      // row. The return to the first inputs comes after the check and does not count towards the
      // row.
      const int before = int(changes.count());
      controller.setInputs(next);
      settle(controller);
      EXPECT_EQ(changes.count() - before, c.rebuilds ? 1 : 0) << c.what;
      controller.setInputs(first);
      settle(controller);
    }
  }
  applied.setInputs(light);
  settle(applied);
}

TEST(AppThemeController, MovesBetweenPalettesOverTheThemeChangeMotion) {
  AppThemeController controller;
  QVariantAnimation& transition = controller.transition();
  EXPECT_EQ(transition.duration(), 200);
  EXPECT_EQ(transition.easingCurve().type(), QEasingCurve::Linear);
  EXPECT_EQ(transition.state(), QAbstractAnimation::Stopped);  // the first look needs no transition
  const AppPalette light = AppPalette::light();
  const AppPalette dark = AppPalette::dark();

  controller.setBrightness(Brightness::dark);
  // theme() is where the controller is heading, ColorManager what is drawn now; during a
  // transition the two differ.
  EXPECT_EQ(controller.theme().palette, dark);  // the target is known at once
  EXPECT_EQ(transition.state(), QAbstractAnimation::Running);
  EXPECT_EQ(ColorManager::instance().palette(), light);
  // Time over duration, as the curve is linear: 50 of 200 ms is 0.25. No event loop runs in
  // between, so the clock cannot move the animation.
  const std::array<std::pair<int, double>, 3> steps{{{50, 0.25}, {100, 0.5}, {150, 0.75}}};
  for (const auto& [ms, t] : steps) {
    transition.setCurrentTime(ms);
    EXPECT_EQ(ColorManager::instance().palette(), AppPalette::lerp(light, dark, t)) << ms;
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppPalette::lerp(light, dark, t).canvas) << ms;
  }

  // Turned back half-way: the way back starts from the colours on screen, not from dark.
  const AppPalette halfWay = ColorManager::instance().palette();
  controller.setBrightness(Brightness::light);
  EXPECT_EQ(ColorManager::instance().palette(), halfWay);
  // The way back takes the full 200 ms again, so 100 ms is half of the distance from the halfWay
  // colours to light.
  transition.setCurrentTime(100);
  EXPECT_EQ(ColorManager::instance().palette(), AppPalette::lerp(halfWay, light, 0.5));
  settle(controller);
  EXPECT_EQ(transition.state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(ColorManager::instance().palette(), light);

  // A change that keeps the palette (only the width) applies at once.
  controller.setWindowWidth(500);
  EXPECT_EQ(transition.state(), QAbstractAnimation::Stopped);
  EXPECT_TRUE(controller.theme().compact);
}

}  // namespace
}  // namespace tovik
