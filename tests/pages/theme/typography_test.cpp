/*
 * Checks the typography tokens, the role tables built on them, the advanced page's gutter and the
 * fonts embedded in the binary. Tokens are found by name or accessor and turned into a QFont by
 * AppTypography::font. The font test registers the embedded files and then asks Qt what it really
 * resolves, since a missing family would otherwise be replaced silently.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QResource>
#include <QFontInfo>
#include <QRawFont>
#include <QSet>
#include <array>

#include "pages/theme/app_fonts.h"
#include "pages/theme/app_typography.h"

namespace tovik {
namespace {

TEST(AppTypography, TokenTable) {
  struct Case {
    const char* name;
    int size;
    int weight;
    const char* family;
  };
  // A null family means the token names none of its own, and is compared as an empty optional
  // below.
  const std::array<Case, 12> cases{{
      {"setupDesktopTitle", 40, 700, nullptr},
      {"pageTitle", 31, 700, nullptr},
      {"confirmationTitle", 20, 600, nullptr},
      {"dialogTitle", 18, 700, nullptr},
      {"control", 13, 600, nullptr},
      {"rowValue", 13, 400, nullptr},
      {"importHint", 12, 500, nullptr},
      {"compactSourceMetadata", 10, 400, nullptr},
      {"homeActionLabel", 13, 600, "Geist"},
      {"homeConnectionDetail", 12, 500, "Geist"},
      {"homeConnectionStatus", 16, 700, "Geist"},
      {"homeConnectionClock", 14, 600, "Geist Mono"},
  }};
  for (const auto& c : cases) {
    const TextStyle* style = AppTypography::find(QString::fromLatin1(c.name));
    ASSERT_NE(style, nullptr) << c.name;
    EXPECT_EQ(style->size, c.size) << c.name;
    EXPECT_EQ(style->weight, c.weight) << c.name;
    EXPECT_EQ(style->family, c.family ? std::optional<QString>(QString::fromLatin1(c.family)) : std::nullopt) << c.name;
  }
  TextStyle latency = AppTypography::serverLatency();
  EXPECT_EQ(latency.size, 11);
  // With the size levelled, comparing the whole style proves that size is the one thing in which
  // the two tokens differ.
  latency.size = AppTypography::serverProtocol().size;
  EXPECT_EQ(latency, AppTypography::serverProtocol());

  QSet<QString> names;
  for (const auto& token : AppTypography::all()) {
    // find() looks a token up by name, so two tokens sharing one could not be told apart.
    EXPECT_FALSE(names.contains(QString::fromLatin1(token.name))) << token.name;
    names.insert(QString::fromLatin1(token.name));
    EXPECT_TRUE(token.style->weight % 100 == 0 && token.style->weight >= 100 && token.style->weight <= 900);
  }
  EXPECT_EQ(AppTypography::find(QStringLiteral("unknownToken")), nullptr);
}

TEST(AppTypography, TextThemesAndFonts) {
  // Returns the table's own pointer. The checks below compare addresses, so a role must refer to
  // the token itself and an equal copy would fail.
  const auto role = [](std::span<const NamedTextStyle> table, const char* name) -> const TextStyle* {
    for (const auto& entry : table) {
      if (QLatin1String(entry.name) == QLatin1String(name)) return entry.style;
    }
    return nullptr;
  };
  EXPECT_EQ(AppTypography::material().size(), 15u);
  EXPECT_EQ(AppTypography::shad().size(), 13u);
  EXPECT_EQ(role(AppTypography::material(), "headlineLarge"), &AppTypography::pageTitle());
  EXPECT_EQ(role(AppTypography::material(), "labelSmall"), &AppTypography::badge());
  EXPECT_EQ(role(AppTypography::shad(), "large"), &AppTypography::panelTitle());
  EXPECT_EQ(role(AppTypography::shad(), "muted"), &AppTypography::supporting());

  const QFont font =
      AppTypography::font(AppTypography::homeConnectionClock(), AppFontFamily::sans, AppFontFamily::emojiFallback());
  // The token's own family takes the first place and the sans family passed in does not appear;
  // the fallbacks follow in order.
  EXPECT_EQ(font.families(), (QStringList{"Geist Mono", "Microsoft YaHei UI", "Microsoft YaHei", "Tovik Emoji Flags"}));
  EXPECT_EQ(font.pixelSize(), 14);
  // Weight 600 is what Qt calls DemiBold.
  EXPECT_EQ(font.weight(), QFont::DemiBold);
}

TEST(AppSpacing, AdvancedDesktopGutter) {
  // The values follow 4 % of the width, held between 28 and 48: 900 gives 36 and 1000 gives 40,
  // while 500 would give 20 and is raised to 28. At 700 and 1200 the share just meets the limits.
  const std::array<std::pair<double, double>, 7> cases{
      {{0, 28}, {500, 28}, {700, 28}, {900, 36}, {1000, 40}, {1200, 48}, {3000, 48}}};
  for (const auto& [width, gutter] : cases) {
    EXPECT_DOUBLE_EQ(AppSpacing::advancedDesktopGutter(width), gutter) << width;
  }
}

TEST(AppFonts, EmbeddedFamiliesAreRegistered) {
  const AppFontsReport& report = registerAppFonts();
  EXPECT_TRUE(report.failed.isEmpty()) << report.failed.join(", ").toStdString();
  for (const QString& family :
       {AppFontFamily::sans, AppFontFamily::mono, AppFontFamily::flags, AppFontFamily::tabularDigits}) {
    EXPECT_TRUE(report.families.contains(family)) << family.toStdString();
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
  }
  // A second call hands back the same report object, so callers may ask for the fonts repeatedly.
  EXPECT_EQ(&registerAppFonts(), &report);
  // Embedded uncompressed, so they are registered in place rather than copied to the heap.
  for (const char* file : {":/fonts/Geist-Regular.ttf", ":/fonts/TovikEmojiFlags.ttf"}) {
    EXPECT_EQ(QResource(QString::fromLatin1(file)).compressionAlgorithm(), QResource::NoCompression) << file;
  }
  // The flag font carries the regional-indicator letters and nothing else of the emoji font.
  const QRawFont flags(QStringLiteral(":/fonts/TovikEmojiFlags.ttf"), 16);
  ASSERT_TRUE(flags.isValid());
  EXPECT_EQ(flags.familyName(), AppFontFamily::flags);
  EXPECT_TRUE(flags.supportsCharacter(char32_t(0x1F1E9)));
  EXPECT_TRUE(flags.supportsCharacter(char32_t(0x1F1FF)));
  EXPECT_FALSE(flags.supportsCharacter(char32_t(0x1F600)));
  QFont bold = AppTypography::font(AppTypography::pageTitle());
  // The family needs a real bold face; without one Qt could thicken the regular face for weight
  // 700.
  EXPECT_TRUE(QFontDatabase::styles(AppFontFamily::sans).contains(QStringLiteral("Bold")));
  // QFontInfo tells which font was matched, whereas QFont would just repeat the requested name.
  EXPECT_EQ(QFontInfo(bold).family(), AppFontFamily::sans);
}

}  // namespace
}  // namespace tovik
