/*
 * Checks the colour arithmetic and what is built on it. Contrast is worked out from relative
 * luminance, and readableBrandInk uses it to keep a colour or replace it with black or white.
 * AppPalette::withCanvas builds on such readable inks when the canvas changes, and ColorManager
 * hands out colours from the palette given to it or from the built-in one for the brightness. Most
 * of the functions are pure, but ColorManager is a singleton, so its test ends by setting the
 * light theme without a palette.
 */
#include <gtest/gtest.h>

#include <QList>
#include <array>
#include <limits>
#include <vector>

#include "pages/theme/app_palette.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"

namespace tovik {
namespace {

QColor colorHex(const char* text) { return QColor(QString::fromLatin1(text)); }

TEST(ColorContrast, RatiosOfKnownPairs) {
  struct Case {
    const char* a;
    const char* b;
    double ratio;
  };
  const std::array<Case, 6> cases{{
      {"#000000", "#FFFFFF", 21.0},
      {"#FFFFFF", "#FFFFFF", 1.0},
      {"#777777", "#FFFFFF", 4.48},
      {"#767676", "#FFFFFF", 4.54},
      {"#2B6BF3", "#FFFFFF", 4.67},
      {"#0A0D14", "#FBFBFD", 18.80},
  }};
  for (const auto& c : cases) {
    const double ratio = contrastRatio(relativeLuminance(colorHex(c.a)), relativeLuminance(colorHex(c.b)));
    EXPECT_NEAR(ratio, c.ratio, 0.01) << c.a << " on " << c.b;
  }
}

TEST(ColorContrast, ReadableBrandInkCases) {
  struct Case {
    const char* name;
    QColor color;
    std::vector<QColor> backgrounds;
    double minimum;
    QColor expected;
  };
  QColor halfBlack(0, 0, 0, 128);  // grey #808080 once over white: about 3.9 : 1
  // A colour is judged by its worst background. #767676 has 4.54 on white but only about 3.9 on
  // #EEEEEE, so with a minimum of 4.5 it gives way to black. A translucent colour is blended for
  // judging only and, if it passes, is returned with its alpha.
  const std::vector<Case> cases{
      {"no background keeps the colour", colorHex("#777777"), {}, 4.5, colorHex("#777777")},
      {"same colour scores 1; black contrasts more with #777777",
       colorHex("#777777"),
       {colorHex("#777777")},
       3,
       colorHex("#000000")},
      {"score equal to the minimum is enough", colorHex("#000000"), {colorHex("#FFFFFF")}, 21, colorHex("#000000")},
      {"a light grey on a dark canvas gives way to white",
       colorHex("#333333"),
       {colorHex("#0B0E15")},
       4.5,
       colorHex("#FFFFFF")},
      {"every background must pass",
       colorHex("#767676"),
       {colorHex("#FFFFFF"), colorHex("#EEEEEE")},
       4.5,
       colorHex("#000000")},
      {"translucent colour is judged composed: passes 3", halfBlack, {colorHex("#FFFFFF")}, 3, halfBlack},
      {"translucent colour is judged composed: fails 4.5", halfBlack, {colorHex("#FFFFFF")}, 4.5, colorHex("#000000")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readableBrandInk(c.color, c.backgrounds, c.minimum), c.expected) << c.name;
  }
  // The score is the lowest over the backgrounds, and with none of them it stays infinite. That is
  // why a colour without a background passes any minimum and is kept.
  EXPECT_EQ(contrastScore(colorHex("#123456"), {}), std::numeric_limits<double>::infinity());
}

TEST(ColorContrast, TieBetweenBlackAndWhiteGivesWhite) {
  // Over black and white together both score 1.
  const std::array<QColor, 2> both{colorHex("#000000"), colorHex("#FFFFFF")};
  // #777777 reaches only 4.48 on white, so a minimum of 5 forces a replacement. Black then scores
  // 1 on black and white scores 1 on white.
  EXPECT_EQ(readableBrandInk(colorHex("#777777"), both, 5), colorHex("#FFFFFF"));
}

TEST(ColorManager, NodeLatencyBoundaries) {
  const AppPalette& p = AppPalette::light();
  struct Case {
    int delay;
    QColor expected;
  };
  // Both limits include their upper end: 0 to 500 is success, 501 to 1000 is restartingText and
  // 1001 to 8999 is primaryHover. Negative delays and those from 9000 up are not treated as a
  // latency and get the muted colour.
  const std::array<Case, 10> cases{{
      {-1, p.mutedForeground},
      {9000, p.mutedForeground},
      {10000, p.mutedForeground},
      {11000, p.mutedForeground},
      {0, p.success},
      {500, p.success},
      {501, p.restartingText},
      {1000, p.restartingText},
      {1001, p.primaryHover},
      {8999, p.primaryHover},
  }};
  for (const auto& c : cases) EXPECT_EQ(ColorManager::nodeLatency(p, c.delay), c.expected) << c.delay;
}

TEST(ColorManager, TokensWithoutPaletteFollowTheThemeBrightness) {
  auto& manager = ColorManager::instance();
  // With no palette given, the brightness alone picks the built-in one.
  manager.setTheme(Brightness::dark, std::nullopt);
  EXPECT_EQ(manager.tokens(), AppPalette::dark());
  EXPECT_EQ(manager.primaryText(), AppPalette::dark().foreground);
  manager.setTheme(Brightness::light, std::nullopt);
  EXPECT_EQ(manager.surface(), AppPalette::light().card);
  // A dark-based palette is set under light brightness on purpose: a given palette wins over the
  // brightness.
  AppPalette branded = AppPalette::withCanvas(AppPalette::dark(), QColor(10, 20, 30));
  manager.setTheme(Brightness::light, branded);
  EXPECT_EQ(manager.palette(), branded);
  // The one-argument form uses the palette currently set; 600 lies in the 501 to 1000 band.
  EXPECT_EQ(manager.nodeLatency(600), branded.restartingText);
  manager.setTheme(Brightness::light, std::nullopt);
}

TEST(AppPalette, BuiltInValuesAndFieldTable) {
  // The count and the two end names hold the field table to its order, so a field added or moved
  // shows up here.
  EXPECT_EQ(appPaletteFields().size(), 46u);
  EXPECT_STREQ(appPaletteFields().front().name, "canvas");
  EXPECT_STREQ(appPaletteFields().back().name, "chart5");
  EXPECT_EQ(AppPalette::light().canvas, colorHex("#FBFBFD"));
  EXPECT_EQ(AppPalette::dark().canvas, colorHex("#0B0E15"));
  EXPECT_EQ(AppPalette::dark().runningForeground, colorHex("#052E16"));
  EXPECT_EQ(AppPalette::light().barrier, QColor(0x09, 0x11, 0x1D, 122));
  // Has to stop the test on failure, since the next line dereferences the result.
  ASSERT_NE(findAppPaletteField(QStringLiteral("destructiveSurface")), nullptr);
  // The table holds pointers to members, so a field found by name can be read from whichever
  // palette stands on the left.
  EXPECT_EQ(AppPalette::dark().*findAppPaletteField(QStringLiteral("destructiveSurface"))->member, colorHex("#3B1D21"));
  EXPECT_EQ(findAppPaletteField(QStringLiteral("nope")), nullptr);
}

TEST(AppPalette, LerpEndsAndMiddle) {
  const AppPalette& a = AppPalette::light();
  const AppPalette& b = AppPalette::dark();
  // The ends must be exact, while the middle is compared with a tolerance because QColor rounds
  // its channels when it stores them.
  EXPECT_EQ(AppPalette::lerp(a, b, 0), a);
  EXPECT_EQ(AppPalette::lerp(a, b, 1), b);
  const AppPalette mid = AppPalette::lerp(a, b, 0.5);
  EXPECT_NEAR(mid.canvas.redF(), (a.canvas.redF() + b.canvas.redF()) / 2, 1e-4);
  // Holds because both palettes give the barrier the same alpha, so blending leaves it unchanged.
  EXPECT_NEAR(mid.barrier.alphaF(), a.barrier.alphaF(), 1e-4);
  const QColor border = a.activeHomeSourceBorder();
  // The border of the active source lies 40 % of the way from the border colour to the primary
  // colour.
  EXPECT_NEAR(border.redF(), a.border.redF() + (a.primary.redF() - a.border.redF()) * 0.4, 1e-4);
}

TEST(AppPalette, WithCanvasRecomputesOnlyTextColours) {
  const AppPalette& base = AppPalette::light();
  const QColor dark = colorHex("#05070A");
  // The light palette has dark text, which cannot be read on this near-black canvas, so its three
  // text colours turn white. The header follows the canvas, while card and primary stay as in the
  // base.
  const AppPalette p = AppPalette::withCanvas(base, dark);
  EXPECT_EQ(p.canvas, dark);
  EXPECT_EQ(p.header, dark);
  EXPECT_EQ(p.foreground, colorHex("#FFFFFF"));
  EXPECT_EQ(p.mutedForeground, colorHex("#FFFFFF"));
  EXPECT_EQ(p.iconForeground, colorHex("#FFFFFF"));
  EXPECT_EQ(p.card, colorHex("#FFFFFF"));
  EXPECT_EQ(p.primary, base.primary);
  // The dimmed canvas is derived from the new canvas, 7 % of the way to black, and not taken from
  // the base.
  EXPECT_EQ(p.canvasDim, lerpColor(dark, QColor(0, 0, 0), 0.07));
  // A canvas the base text already reads on keeps it.
  EXPECT_EQ(AppPalette::withCanvas(base, colorHex("#FFFFFF")).foreground, base.foreground);
}

}  // namespace
}  // namespace tovik
