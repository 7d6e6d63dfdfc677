/*
 * Checks the theme at three depths: the values AppTheme computes, the style sheet text it writes,
 * and the pixels and fonts that real widgets show. A theme is built with AppTheme::material, and
 * only AppTheme::apply makes it take effect, through the application style sheet, the application
 * palette and the ColorManager singleton. Those three are shared by the whole test process, so
 * tests that look at rendered widgets apply the theme they need first. Widgets carry their look as
 * dynamic properties such as textFont, colorRole and variant, which the selectors in the sheet
 * match.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <array>

#include "pages/theme/app_palette.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/look_carriers.h"
#include "pages/theme/style_roles.h"
#include "pages/theme/text_font_name.h"

namespace tovik {
namespace {

// The branded flag depends on whether a palette was passed, not on its values: brandedDark gets
// the same dark palette that builtInDark falls back to. That alone moves onPrimary from the canvas
// colour to the palette's primaryForeground.
TEST(AppTheme, OnPrimaryAndErrorRolesFollowBrightnessAndBranding) {
  const AppThemeData builtInDark = AppTheme::material(Brightness::dark, false, std::nullopt);
  const AppThemeData brandedDark = AppTheme::material(Brightness::dark, false, AppPalette::dark());
  const AppThemeData light = AppTheme::material(Brightness::light, false, std::nullopt);
  EXPECT_FALSE(builtInDark.branded);
  EXPECT_TRUE(brandedDark.branded);
  EXPECT_EQ(AppTheme::colorSchemeRole(builtInDark, "onPrimary"), AppPalette::dark().canvas);
  EXPECT_EQ(AppTheme::colorSchemeRole(brandedDark, "onPrimary"), AppPalette::dark().primaryForeground);
  EXPECT_EQ(AppTheme::colorSchemeRole(light, "onPrimary"), AppPalette::light().primaryForeground);
  EXPECT_EQ(AppTheme::colorSchemeRole(builtInDark, "onError"), AppPalette::dark().canvas);
  EXPECT_EQ(AppTheme::colorSchemeRole(light, "onError"), AppPalette::light().destructiveForeground);
  EXPECT_EQ(AppTheme::colorSchemeRole(light, "inversePrimary"), QColor("#6E9BFF"));
  EXPECT_EQ(AppTheme::colorSchemeRole(builtInDark, "inversePrimary"), QColor("#2B6BF3"));
  // Only the alpha is compared, since a fully transparent tint has no visible colour whatever its
  // red, green and blue are.
  EXPECT_EQ(AppTheme::colorSchemeRole(light, "surfaceTint").alpha(), 0);
  EXPECT_EQ(AppTheme::colorSchemeRole(light, "scrim"), AppPalette::light().barrier);
  // The count catches a role that is added or dropped without this test being updated.
  EXPECT_EQ(AppTheme::colorScheme(light).size(), 42u);
}

TEST(AppTheme, KitColourScheme) {
  const auto scheme = AppTheme::shadColorScheme(Brightness::dark, AppPalette::dark());
  // A role that is not in the scheme gives an invalid QColor, which differs from the valid palette
  // colours expected below, so a missing or renamed role fails the comparison.
  const auto find = [&](const char* role) {
    for (const auto& entry : scheme) {
      if (entry.role == QLatin1String(role)) return entry.color;
    }
    return QColor();
  };
  EXPECT_EQ(find("destructiveForeground"), AppPalette::dark().canvas);
  EXPECT_EQ(find("restartingText"), AppPalette::dark().restartingText);
  EXPECT_EQ(find("chart5"), AppPalette::dark().chart5);
  // Card text is made readable on a card a provider could leave unreadable.
  AppPalette odd = AppPalette::light();
  // Card and text now have the same dark colour, a contrast of 1 : 1. The scheme has to replace
  // the text, and white is the one of black and white that reads on a dark card.
  odd.card = odd.foreground;
  const auto oddScheme = AppTheme::shadColorScheme(Brightness::light, odd);
  for (const auto& entry : oddScheme) {
    if (entry.role == QLatin1String("cardForeground")) {
      EXPECT_EQ(entry.color, QColor("#FFFFFF"));
    }
  }
}

TEST(AppTheme, SizeRules) {
  struct Case {
    const char* name;
    double value;
    double expected;
  };
  // The scaled rows show that the base height acts as a minimum: the small button is 36 at scale 1
  // and grows only to 39 at scale 3, while the page actions go from 46 to 60 at scale 2. The
  // values are computed while the array is built, and the name tells which row failed.
  const std::array<Case, 11> cases{{
      {"control height compact", AppTheme::controlHeight(true), 42},
      {"control height wide", AppTheme::controlHeight(false), 40},
      {"regular button unscaled, wide", AppTheme::regularButtonHeight(false, 1.0), 40},
      {"regular button unscaled, compact", AppTheme::regularButtonHeight(true, 1.0), 42},
      {"regular button with control at 26 px", AppTheme::regularButtonHeight(false, 2.0), 46},
      {"small button", AppTheme::smallButtonHeight(1.0), 36},
      {"small button at 3x", AppTheme::smallButtonHeight(3.0), 39},
      {"page actions on desktop", AppTheme::pageActionHeight(TargetPlatform::desktop), 46},
      {"page actions on Android", AppTheme::pageActionHeight(TargetPlatform::android), 48},
      {"kit page actions scaled", AppTheme::pageActionsShadHeight(TargetPlatform::desktop, 2.0), 60},
      {"kit page actions unscaled", AppTheme::pageActionsShadHeight(TargetPlatform::desktop, 1.0), 46},
  }};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.value, c.expected) << c.name;

  // The narrow spacing includes 720 itself, and a missing width counts as wide. NaN compares false
  // with any number, so it gets 28 only if the rule asks for width <= 720; asking for width > 720
  // instead would give it 16.
  const std::array<std::pair<std::optional<double>, int>, 4> spacing{
      {{720, 16}, {721, 28}, {std::nullopt, 28}, {std::numeric_limits<double>::quiet_NaN(), 28}}};
  for (const auto& [width, expected] : spacing) EXPECT_EQ(AppTheme::appBarTitleSpacingForWidth(width), expected);
}

// Renders the widget off screen and reads one pixel of its fill. The column is the middle one but
// the row is 4, near the top edge, so that the vertically centred label text is not hit. The
// widget is polished before the grab so that the style sheet is in force.
QColor centrePixel(QWidget& widget) {
  widget.resize(120, 40);
  widget.ensurePolished();
  const QImage image = widget.grab().toImage();
  return image.pixelColor(image.width() / 2, 4);
}

TEST(AppTheme, AppliedThemeColoursRealButtons) {
  const AppThemeData light = AppTheme::material(Brightness::light, false, std::nullopt);
  AppTheme::apply(light);
  // A reference into light, which therefore has to live as long as p is used.
  const AppPalette& p = light.palette;
  const QColor disabled = AppTheme::disabledBlend(p.button, p);
  // Button blue at 52 % over white.
  EXPECT_NEAR(disabled.red(), qRound(0x2B * 0.52 + 255 * 0.48), 1);
  // The blue channel 0xF3 is 243, so 243 * 0.52 + 255 * 0.48 = 248.76, which rounds to 249. Red
  // goes from 43 to 145 in the same way.
  EXPECT_NEAR(disabled.blue(), qRound(0xF3 * 0.52 + 255 * 0.48), 1);

  struct Case {
    const char* name;
    // Null leaves the property unset, which is how a button gets the default filled look.
    const char* variant;
    bool enabled;
    QColor expected;
  };
  const std::array<Case, 4> cases{{
      {"filled", nullptr, true, p.button},
      {"filled, disabled", nullptr, false, disabled},
      {"outline", "outline", true, p.card},
      {"destructive", "destructive", true, p.destructiveButton},
  }};
  for (const auto& c : cases) {
    QPushButton button(QStringLiteral("Label"));
    // Set before the button is first polished. Qt does not reevaluate property selectors by itself
    // when a property changes later, so each case also takes a new button.
    if (c.variant) button.setProperty("variant", QString::fromLatin1(c.variant));
    button.setEnabled(c.enabled);
    const QColor seen = centrePixel(button);
    // Two steps of tolerance per channel leave room for rounding when the fill is painted.
    EXPECT_NEAR(seen.red(), c.expected.red(), 2) << c.name;
    EXPECT_NEAR(seen.green(), c.expected.green(), 2) << c.name;
    EXPECT_NEAR(seen.blue(), c.expected.blue(), 2) << c.name;
  }
  EXPECT_EQ(ColorManager::instance().palette(), p);

  // A branded dark theme reaches ColorManager with its own palette.
  const auto brand = BrandPalette::resolve(ZoroColorProfile{{}, {QStringLiteral("#3A1060FF")}, {}, {}});
  // The profile has a usable background, so resolve fills brand.dark and it can be dereferenced
  // below.
  AppTheme::apply(AppTheme::material(Brightness::dark, true, brand.dark));
  EXPECT_EQ(ColorManager::instance().palette(), *brand.dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), brand.dark->canvas);
  // Puts the built-in light theme back, because the style sheet, palette and ColorManager outlive
  // this test.
  AppTheme::apply(light);
}

TEST(AppTheme, StyleSheetNamesEveryTokenAndRole) {
  // The text scale is 2, so declared sizes double while selectors keep the unscaled font name: the
  // rule for 31px 700 declares 62px.
  const QString sheet = AppTheme::styleSheet(AppTheme::material(Brightness::light, false, std::nullopt, 2.0));
  // Looks for a complete rule, selector list and declarations together, so a right declaration
  // under a wrong selector does not pass. Spacing and order of the declarations count too.
  const auto rule = [&sheet](const char* property, const char* value, const char* declarations) {
    return sheet.contains(lookSelector(QLatin1String(property), QLatin1String(value)) + QStringLiteral(" { ") +
                          QLatin1String(declarations) + QStringLiteral(" }"));
  };
  EXPECT_TRUE(rule("textFont", "31px 700", "font-size: 62px; font-weight: 700;"));
  EXPECT_TRUE(rule("textFont", "14px 600 Geist Mono", "font-size: 28px; font-weight: 600; font-family: \"Geist Mono\";"));
  EXPECT_TRUE(rule("colorRole", "mutedForeground", "color: #66707f;"));
  // The alpha is written on the 0 to 255 scale, as 122, not as a fraction.
  EXPECT_TRUE(rule("surface", "barrier", "background-color: rgba(9, 17, 29, 122);"));
  EXPECT_TRUE(sheet.contains(
      QStringLiteral("QLabel[textFont=\"31px 700\"], QPlainTextEdit[textFont=\"31px 700\"], ")));
  // In a Qt style sheet the :: of a namespaced class is written as two hyphens. The brace directly
  // after it shows that this class ends the selector list.
  EXPECT_TRUE(sheet.contains(QStringLiteral("tovik--DesktopWindowCaption[surface=\"barrier\"] {")));
}

// Walks the full lists of typed looks, so a new enumerator without a rule in the sheet fails here
// under its own name.
TEST(AppTheme, EveryTypedLookHasARule) {
  const QString sheet = AppTheme::styleSheet(AppTheme::material(Brightness::dark, false, std::nullopt, 1.0));
  for (KitRole role : allKitRoles()) {
    EXPECT_TRUE(sheet.contains(QStringLiteral("[kitRole=\"%1\"]").arg(styleName(role))))
        << styleName(role).toStdString();
  }
  for (ButtonVariant variant : allButtonVariants()) {
    EXPECT_TRUE(sheet.contains(QStringLiteral("[variant=\"%1\"]").arg(styleName(variant))))
        << styleName(variant).toStdString();
  }
  for (ColorRole role : allColorRoles()) {
    EXPECT_TRUE(sheet.contains(lookSelector(QStringLiteral("colorRole"), styleName(role)) + QStringLiteral(" {")))
        << styleName(role).toStdString();
  }
  for (const NamedTextStyle& token : AppTypography::all()) {
    EXPECT_TRUE(sheet.contains(lookSelector(QStringLiteral("textFont"), textFontName(*token.style)) + QStringLiteral(" {")))
        << token.name;
  }
  // Ties the typed lists to the tables behind them: a text style or palette field added without
  // its enumerator, or the reverse, changes one count only.
  EXPECT_EQ(allTextTokens().size(), AppTypography::all().size());
  EXPECT_EQ(allColorRoles().size(), appPaletteFields().size());
}

// The typed setters store the look as a string property under the name the sheet's selectors use.
// Only the properties are read here, so no theme has to be applied.
TEST(AppTheme, TypedLooksReachTheWidget) {
  QLabel label;
  setTextStyle(&label, TextToken::pageTitle);
  setColorRole(&label, ColorRole::mutedForeground);
  setKitRole(&label, KitRole::card);
  EXPECT_EQ(label.property("textStyle").toString(), QStringLiteral("pageTitle"));
  EXPECT_EQ(label.property("colorRole").toString(), QStringLiteral("mutedForeground"));
  EXPECT_EQ(label.property("kitRole").toString(), QStringLiteral("card"));
  QPushButton button;
  setVariant(&button, ButtonVariant::destructive);
  EXPECT_EQ(button.property("variant").toString(), QStringLiteral("destructive"));
}

// The sheet has one rule per font, which tokens of one size, weight and family share: every
// token still reaches its label as its own size, weight and family, also when a label moves on to
// another token of the same font or of another.
TEST(AppTheme, EveryTokenGivesItsFontThroughTheSharedRules) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const QString sheet = qApp->styleSheet();
  // No rule matches on textStyle, so that property only records the token and the font has to
  // arrive through textFont.
  EXPECT_FALSE(sheet.contains(QStringLiteral("[textStyle=")));
  QSet<QString> fonts;
  for (const NamedTextStyle& token : AppTypography::all()) fonts.insert(textFontName(*token.style));
  // Fewer fonts than tokens means that at least two tokens share a rule, the case this test is
  // about.
  EXPECT_LT(fonts.size(), AppTypography::all().size());
  // One QLabel selector per distinct font: a rule repeated for each token would raise the count.
  EXPECT_EQ(sheet.count(QStringLiteral("QLabel[textFont=")), fonts.size());

  // Lives outside the loop so that it moves from token to token, while label is new each time.
  // Once a widget is polished, ensurePolished does nothing more, so from the second token on the
  // setter itself must make the new rule take effect.
  QLabel reused;
  for (TextToken token : allTextTokens()) {
    const TextStyle& style = *AppTypography::find(styleName(token));
    QLabel label;
    setTextStyle(&label, token);
    setTextStyleAndColor(&reused, token, ColorRole::foreground);
    for (QLabel* shown : {&label, &reused}) {
      shown->ensurePolished();
      // The size is compared unscaled, which fits because the theme above was built with the
      // default text scale.
      EXPECT_EQ(shown->font().pixelSize(), style.size) << styleName(token).toStdString();
      EXPECT_EQ(int(shown->font().weight()), style.weight) << styleName(token).toStdString();
      // A style without a family leaves the choice to the application font, so there is nothing to
      // compare.
      if (style.family) EXPECT_EQ(shown->font().family(), *style.family) << styleName(token).toStdString();
    }
    EXPECT_EQ(reused.property("textStyle").toString(), styleName(token));
  }
}

}  // namespace
}  // namespace tovik
