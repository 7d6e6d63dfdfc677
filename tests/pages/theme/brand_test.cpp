/*
 * Follows a provider's colour profile from its hex texts to the colours shown.
 * BrandPalette::resolve chooses the light or dark built-in palette by the luminance of the
 * profile's background and lays that background over the base canvas. ZoroColors handles the
 * single role colours and swaps those that cannot be read on their surface. ZoroAppearance is a
 * singleton that keeps the current profile with an optional source id and signals each set, so its
 * test clears it at the end.
 */
#include <gtest/gtest.h>

#include <array>

#include "pages/theme/app_palette.h"
#include "pages/theme/brand_palette.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/zoro_appearance.h"
#include "pages/theme/zoro_colors.h"

namespace tovik {
namespace {

// Takes six-digit texts only. QColor reads eight digits with the alpha first, while the profile
// texts in these tests have it last.
QColor hex(const char* text) { return QColor(QString::fromLatin1(text)); }

ZoroColorProfile profileWithBackground(const QString& background) {
  ZoroColorProfile profile;
  profile.backgroundColors = {background};
  return profile;
}

TEST(BrandPalette, ResolveTable) {
  struct Case {
    const char* name;
    std::optional<ZoroColorProfile> profile;
    // When true, no palette is expected and the two fields below are not looked at.
    bool empty;
    bool darkBase;
    QColor canvas;
  };
  // Role colours alone do not make a brand palette; it takes a background that can be parsed.
  ZoroColorProfile rolesOnly;
  rolesOnly.colors[ZoroColorRole::buttonColor] = QStringLiteral("#FF0000FF");
  // The last two rows have the same black and differ only in alpha, yet take different bases, so
  // the alpha counts in the choice. For #00000080 the alpha is 128 of 255, which leaves 127 / 255
  // of the dark canvas: its red of 11 becomes about 5.5.
  const std::array<Case, 7> cases{{
      {"no profile", std::nullopt, true, false, {}},
      {"role colours but no background", rolesOnly, true, false, {}},
      {"background that is not a colour", profileWithBackground(QStringLiteral("#GG0000FF")), true, false, {}},
      {"white", profileWithBackground(QStringLiteral("#FFFFFFFF")), false, false, hex("#FFFFFF")},
      {"black", profileWithBackground(QStringLiteral("#000000FF")), false, true, hex("#000000")},
      {"transparent keeps the light canvas", profileWithBackground(QStringLiteral("#00000000")), false, false,
       hex("#FBFBFD")},
      {"half-transparent black over the dark canvas", profileWithBackground(QStringLiteral("#00000080")), false, true,
       QColor::fromRgbF(11 / 255.f * 127 / 255.f, 14 / 255.f * 127 / 255.f, 21 / 255.f * 127 / 255.f)},
  }};
  for (const auto& c : cases) {
    const BrandPalettes result = BrandPalette::resolve(c.profile);
    EXPECT_EQ(result.isEmpty(), c.empty) << c.name;
    if (c.empty) continue;
    // Ends the test on failure, because the lines below dereference both palettes.
    ASSERT_TRUE(result.light && result.dark) << c.name;
    // The profile gives one background for both brightnesses, so the brand looks the same in light
    // and dark mode.
    EXPECT_EQ(*result.light, *result.dark) << c.name;
    const AppPalette& base = c.darkBase ? AppPalette::dark() : AppPalette::light();
    EXPECT_EQ(result.light->card, base.card) << c.name;
    // Channels are compared as fractions with a tolerance, since blending gives values between
    // whole 8-bit steps.
    EXPECT_NEAR(result.light->canvas.redF(), c.canvas.redF(), 1e-3) << c.name;
    EXPECT_NEAR(result.light->canvas.blueF(), c.canvas.blueF(), 1e-3) << c.name;
    // A translucent background is already blended into the canvas, so the result is opaque.
    EXPECT_EQ(result.light->canvas.alpha(), 255) << c.name;
  }
  // On black the three text colours are recomputed against it.
  const auto black = BrandPalette::resolve(profileWithBackground(QStringLiteral("#000000FF")));
  const std::array<QColor, 1> canvas{black.dark->canvas};
  EXPECT_GE(contrastScore(black.dark->mutedForeground, canvas), 4.5);
  EXPECT_GE(contrastScore(black.dark->iconForeground, canvas), 4.5);
}

TEST(BrandPalette, LuminanceBoundaryAndColourTexts) {
  // The comparison is strict: a luminance of exactly 0.5 keeps the light base.
  EXPECT_FALSE(BrandPalette::takesDarkBase(0.5));
  EXPECT_TRUE(BrandPalette::takesDarkBase(0.4999));
  EXPECT_FALSE(BrandPalette::takesDarkBase(0.5001));
  // Just either side of 0.5: greys #BBBBBB (0.497) and #BCBCBC (0.503).
  EXPECT_EQ(BrandPalette::resolve(profileWithBackground(QStringLiteral("#BBBBBBFF"))).light->card,
            AppPalette::dark().card);
  EXPECT_EQ(BrandPalette::resolve(profileWithBackground(QStringLiteral("#BCBCBCFF"))).light->card,
            AppPalette::light().card);

  EXPECT_EQ(parseZoroColor(QStringLiteral("#11223344")), QColor(0x11, 0x22, 0x33, 0x44));
  // The texts fail for different reasons. 112233445 has the right length but no #, and #-1223344
  // also has nine characters but holds a sign that a lenient number parser would accept.
  for (const char* bad : {"", "#112233", "112233445", "#1122334G", "#-1223344", "#112233445"}) {
    EXPECT_FALSE(parseZoroColor(QString::fromLatin1(bad))) << bad;
  }
}

TEST(ZoroColors, InkAndActivity) {
  ZoroColorProfile profile;
  // Alpha 0x80 is 128, a half-transparent white, so how it reads depends on what lies beneath.
  profile.colors[ZoroColorRole::serverRowTitleTextColor] = QStringLiteral("#FFFFFF80");
  const ZoroColors colors = ZoroColors::fromProfile(profile);
  EXPECT_TRUE(colors.active());
  EXPECT_FALSE(ZoroColors{}.active());
  // A role the profile does not set gives an empty value, not a default colour.
  EXPECT_FALSE(colors[ZoroColorRole::buttonColor]);

  const QColor fallback = hex("#EEEEEE");
  const QList<QColor> white{hex("#FFFFFF")};
  // Unset role: the fallback untouched, unless the surface is themed.
  EXPECT_EQ(colors.ink(ZoroColorRole::buttonColor, fallback, white), fallback);
  // With the surface marked as themed, the fallback is judged as well: #EEEEEE on white is only
  // about 1.2 : 1, far below 4.5, so black replaces it.
  EXPECT_EQ(colors.ink(ZoroColorRole::buttonColor, fallback, white, 4.5, true), hex("#000000"));
  // A half-white title on white is unreadable; on black it reads.
  EXPECT_EQ(colors.ink(ZoroColorRole::serverRowTitleTextColor, fallback, white), hex("#000000"));
  // Over black the title blends to a mid grey of about 5.3 : 1 and passes. The colour comes back
  // with its own alpha, not as the blended grey.
  EXPECT_EQ(colors.ink(ZoroColorRole::serverRowTitleTextColor, fallback, {hex("#000000")}), QColor(255, 255, 255, 128));
  // A translucent provider background is judged over what lies beneath it.
  const QList<QColor> clear{QColor(0, 0, 0, 0)};
  // The last argument is the colour under the background. A fully transparent background over
  // black counts as black, hence the same result as above.
  EXPECT_EQ(colors.ink(ZoroColorRole::serverRowTitleTextColor, fallback, clear, 4.5, false, hex("#000000")),
            QColor(255, 255, 255, 128));
}

TEST(ZoroAppearance, SourcesAndSettingsTint) {
  auto& appearance = ZoroAppearance::instance();
  // Declared before scope, so it is still alive when scope goes and takes the connection that
  // writes to it along.
  int notified = 0;
  QObject scope;  // ends the connection with the test
  QObject::connect(&appearance, &ZoroAppearance::changed, &scope, [&] { ++notified; });
  ZoroColorProfile profile;
  profile.colors[ZoroColorRole::settingsControlsTintColor] = QStringLiteral("#FFFFFFFF");
  profile.backgroundColors = {QStringLiteral("#102030FF")};

  // Without a source id the profile is reachable through of() but through no source.
  appearance.set(profile, std::nullopt);
  EXPECT_TRUE(appearance.of().active());
  EXPECT_FALSE(appearance.forSource(std::nullopt).active());  // absent id never matches

  appearance.set(profile, 7);
  appearance.set(profile, 7);  // a rebuilt appearance notifies again
  // Three calls to set gave three signals, although the last one repeated both the profile and the
  // id.
  EXPECT_EQ(notified, 3);
  EXPECT_TRUE(appearance.forSource(7).active());
  EXPECT_FALSE(appearance.forSource(8).active());
  // A tint equal to the card gives whichever of black and white contrasts more with it.
  EXPECT_EQ(appearance.settingsTint(hex("#FFFFFF")), hex("#000000"));
  // The tint is white, so on a black card it already reads and is returned as it is.
  EXPECT_EQ(appearance.settingsTint(hex("#000000")), hex("#FFFFFF"));

  // Clears the singleton, both for the checks below and so that later tests do not inherit this
  // profile.
  appearance.set(std::nullopt, std::nullopt);
  EXPECT_FALSE(appearance.of().active());
  // Without a profile there is no tint at all, and the caller gets an empty value.
  EXPECT_FALSE(appearance.settingsTint(hex("#FFFFFF")));
}

}  // namespace
}  // namespace tovik
