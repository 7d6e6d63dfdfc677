/*
 * Turns the theme choice into its stored code, back again, and into a localised label. Writing and
 * reading scan one table, so a listed choice survives the round trip.
 */
#include "service/shared/event_bus/theme_code.h"

#include <array>
#include <utility>

#include "l10n/app_localizations.h"

namespace tovik {

namespace {
const std::array<std::pair<ThemeCode, const char*>, 3> kThemeCodes = {{
    {ThemeCode::system, "system"},
    {ThemeCode::light, "light"},
    {ThemeCode::dark, "dark"},
}};
}  // namespace

QString themeCodeText(ThemeCode code) {
  for (const auto& [value, text] : kThemeCodes) {
    if (value == code) return QString::fromLatin1(text);
  }
  return QStringLiteral("system");
}

ThemeCode themeCodeFromString(const std::optional<QString>& text) {
  if (text) {
    for (const auto& [value, code] : kThemeCodes) {
      if (*text == QLatin1String(code)) return value;
    }
  }
  return ThemeCode::system;
}

QString themeCodeLabel(ThemeCode code, const AppLocalizations& l10n) {
  switch (code) {
    case ThemeCode::light: return l10n.themePageLight();
    case ThemeCode::dark: return l10n.themePageDark();
    case ThemeCode::system: break;
  }
  // Reached by system and by a value outside the enum; without a default case, compilers can warn
  // about an unhandled enumerator.
  return l10n.prototypeFollowSystem();
}

}  // namespace tovik
