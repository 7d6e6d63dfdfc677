/*
 * Builds each text style once, on first use, as a function-local static, and hands out references
 * to that single object. The name table and the two role tables store the addresses of these
 * objects, so a role and its accessor give the same token. font() is the last step, where a token
 * becomes a QFont with its full list of families.
 */
#include "pages/theme/app_typography.h"

#include "pages/theme/app_fonts.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tovik {

namespace {

// Weight must be one of the nine weights; the tables only use those.
TextStyle style(int size, int weight) {
  // Rejects 650 (remainder 50), and also 0 and 1000, which divide evenly but lie outside the
  // range. The throw comes at the token's first use, because that is when its static is
  // initialised.
  if (weight % 100 != 0 || weight < 100 || weight > 900) throw std::logic_error("bad font weight");
  return TextStyle{size, weight, std::nullopt};
}

TextStyle withFamily(TextStyle base, const QString& family) {
  base.family = family;
  return base;
}

}  // namespace

QStringList AppFontFamily::chineseFallback() {
  return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei")};
}

QStringList AppFontFamily::emojiFallback() { return {flags}; }

// Expanded once per row of the list: X(badge, 12, 600) becomes the body of AppTypography::badge(),
// holding style(12, 600).
#define TOVIK_TEXT_TOKEN_DEFINE(name, size, weight)     \
  const TextStyle& AppTypography::name() {              \
    static const TextStyle token = style(size, weight); \
    return token;                                       \
  }
TOVIK_TEXT_TOKENS(TOVIK_TEXT_TOKEN_DEFINE)
#undef TOVIK_TEXT_TOKEN_DEFINE

const TextStyle& AppTypography::homeActionLabel() {
  // Copies control(), so a change to that row's size or weight carries over here.
  static const TextStyle token = withFamily(control(), AppFontFamily::sans);
  return token;
}

const TextStyle& AppTypography::homeConnectionDetail() {
  static const TextStyle token = withFamily(style(12, 500), AppFontFamily::sans);
  return token;
}

const TextStyle& AppTypography::homeConnectionStatus() {
  static const TextStyle token = withFamily(style(16, 700), AppFontFamily::sans);
  return token;
}

const TextStyle& AppTypography::homeConnectionClock() {
  static const TextStyle token = withFamily(style(14, 600), AppFontFamily::mono);
  return token;
}

const TextStyle& AppTypography::serverLatency() {
  // Works on a copy because the source token is const and shared; 12/600 becomes 11/600.
  static const TextStyle token = [] {
    TextStyle t = serverProtocol();
    t.size = 11;
    return t;
  }();
  return token;
}

std::span<const NamedTextStyle> AppTypography::all() {
  // The first call builds every token. Table rows come from the list, but the derived ones are
  // written by hand, so a new derived accessor needs its own row here before find() can see it.
  static const auto table = std::to_array<NamedTextStyle>({
#define TOVIK_TEXT_TOKEN_ROW(name, size, weight) {#name, &AppTypography::name()},
      TOVIK_TEXT_TOKENS(TOVIK_TEXT_TOKEN_ROW)
#undef TOVIK_TEXT_TOKEN_ROW
          {"homeActionLabel", &homeActionLabel()},
      {"homeConnectionDetail", &homeConnectionDetail()},
      {"homeConnectionStatus", &homeConnectionStatus()},
      {"homeConnectionClock", &homeConnectionClock()},
      {"serverLatency", &serverLatency()},
  });
  return table;
}

const TextStyle* AppTypography::find(const QString& name) {
  for (const auto& entry : all()) {
    if (name == QLatin1String(entry.name)) return entry.style;
  }
  return nullptr;
}

// Several roles share a token on purpose of the smaller scale: displayLarge, displayMedium and
// headlineLarge all give pageTitle().
std::span<const NamedTextStyle> AppTypography::material() {
  static const auto table = std::to_array<NamedTextStyle>({
      {"displayLarge", &pageTitle()},
      {"displayMedium", &pageTitle()},
      {"displaySmall", &panelTitle()},
      {"headlineLarge", &pageTitle()},
      {"headlineMedium", &panelTitle()},
      {"headlineSmall", &panelTitle()},
      {"titleLarge", &panelTitle()},
      {"titleMedium", &sectionTitle()},
      {"titleSmall", &rowTitle()},
      {"bodyLarge", &rowValue()},
      {"bodyMedium", &rowValue()},
      {"bodySmall", &supporting()},
      {"labelLarge", &control()},
      {"labelMedium", &control()},
      {"labelSmall", &badge()},
  });
  return table;
}

std::span<const NamedTextStyle> AppTypography::shad() {
  static const auto table = std::to_array<NamedTextStyle>({
      {"h1Large", &pageTitle()},
      {"h1", &pageTitle()},
      {"h2", &panelTitle()},
      {"h3", &sectionTitle()},
      {"h4", &sectionTitle()},
      {"p", &rowValue()},
      {"blockquote", &rowValue()},
      {"table", &rowValue()},
      {"list", &rowValue()},
      {"lead", &supporting()},
      {"large", &panelTitle()},
      {"small", &control()},
      {"muted", &supporting()},
  });
  return table;
}

QFont AppTypography::font(const TextStyle& style, const QString& defaultFamily, const QStringList& extraFallback) {
  QFont font;
  QStringList families{style.family.value_or(defaultFamily)};
  // The monospace fonts are registered on demand, before the font is made. The test is on the
  // resolved family, so it also holds when mono arrives as defaultFamily.
  if (families.front() == AppFontFamily::mono) registerMonospaceFonts();
  // Order is priority: homeConnectionClock() gives Geist Mono, Microsoft YaHei UI, Microsoft
  // YaHei, then the caller's extras.
  families << AppFontFamily::chineseFallback() << extraFallback;
  font.setFamilies(families);
  font.setPixelSize(style.size);
  font.setWeight(QFont::Weight(style.weight));
  return font;
}

// The bounds take over at 700 and 1200: a width of 600 gives 24, raised to 28, and 1300 gives 52,
// cut to 48.
double AppSpacing::advancedDesktopGutter(double width) { return std::clamp(width * 0.04, 28.0, 48.0); }

}  // namespace tovik
