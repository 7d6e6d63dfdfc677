/*
 * Turns window widths, slider positions, language codes and times into the values the settings
 * pages show. The functions keep no state; the window-width thresholds are decided in two small
 * predicates, and the padding and theme metrics build on the compact one.
 */
#include "pages/settings/settings_rules.h"

#include <cmath>

#include "l10n/app_localizations.h"
#include "service/shared/event_bus/connect_button_scale.h"

namespace tovik {

bool settingsCompactLayout(double windowWidth) { return windowWidth <= 720; }

// Exactly 900 still gives one column. Widths above 720 and up to 900 are therefore neither compact
// nor two-column.
bool settingsTwoColumns(double windowWidth) { return windowWidth > 900; }

QMargins settingsContentPadding(double windowWidth) {
  const int side = settingsCompactLayout(windowWidth) ? 14 : 28;
  return QMargins(side, 20, side, 36);
}

ThemeOptionMetrics themeOptionMetrics(double windowWidth) {
  if (settingsCompactLayout(windowWidth)) return {16, 6, 5};
  return {18, 8, 8};
}

// With a window 1000 wide and a widest label of 60, each choice needs 60 + 18 + 8 + 2 * 8 = 102,
// so 306 fits side by side and 305 does not. Space between the choices is not counted, so the
// caller has to take it off the available width.
bool themeOptionsSideBySide(double availableWidth, int widestLabelWidth, double windowWidth) {
  const ThemeOptionMetrics m = themeOptionMetrics(windowWidth);
  const double needed = 3.0 * (widestLabelWidth + m.iconSize + m.iconGap + 2 * m.horizontalPadding);
  return availableWidth >= needed;
}

int connectButtonSliderValue(double position) {
  // llround takes halves away from zero, so 99.5 reaches the snap as 100.
  return ConnectButtonScale::snap(static_cast<std::int64_t>(std::llround(position)));
}

QString languageNativeLabel(const AppLocalizations& texts, LanguageCode code) {
  switch (code) {
    case LanguageCode::system: return texts.prototypeFollowSystem();
    case LanguageCode::en: return QStringLiteral("English");
    case LanguageCode::ru: return QStringLiteral("Русский");
    case LanguageCode::fa: return QStringLiteral("فارسی");
    case LanguageCode::zh: return QStringLiteral("简体中文");
    case LanguageCode::zhHant: return QStringLiteral("繁體中文");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new language is left out.
  return texts.prototypeFollowSystem();
}

// No value means that the caller should leave the direction alone, as the link row's setTitle
// does.
std::optional<Qt::LayoutDirection> languageNameDirection(LanguageCode code) {
  if (code == LanguageCode::system) return std::nullopt;
  return code == LanguageCode::fa ? Qt::RightToLeft : Qt::LeftToRight;
}

QString backupTimeText(const QDateTime& time) {
  // The two characters are a left-to-right isolate and its closing mark, so they must stay a pair.
  // An invalid time leaves nothing between them.
  return QChar(0x2066) + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QChar(0x2069);
}

}  // namespace tovik
