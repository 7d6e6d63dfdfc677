/*
 * Converts the language choice to and from its stored text, and to a label and a locale. One table
 * serves both text directions, so whatever languageCodeText writes reads back as the same choice.
 */
#include "service/shared/event_bus/language_code.h"

#include <QLocale>
#include <array>
#include <utility>

#include "l10n/app_locale_policy.h"
#include "l10n/app_localizations.h"

namespace tovik {

namespace {
// A new language needs a row here; without one it would be stored as "system" and lost on the next
// load.
const std::array<std::pair<LanguageCode, const char*>, 6> kCodes = {{
    {LanguageCode::system, "system"},
    {LanguageCode::en, "en"},
    {LanguageCode::ru, "ru"},
    {LanguageCode::fa, "fa"},
    {LanguageCode::zh, "zh"},
    {LanguageCode::zhHant, "zhHant"},
}};
}  // namespace

QString languageCodeText(LanguageCode code) {
  for (const auto& [value, text] : kCodes) {
    if (value == code) return QString::fromLatin1(text);
  }
  return QStringLiteral("system");
}

LanguageCode languageCodeFromString(const std::optional<QString>& text) {
  if (text) {
    for (const auto& [value, code] : kCodes) {
      // The match is case-sensitive: "zhhant" is not found and falls back to system.
      if (*text == QLatin1String(code)) return value;
    }
  }
  return LanguageCode::system;
}

QString languageCodeLabel(LanguageCode code, const AppLocalizations& l10n) {
  switch (code) {
    case LanguageCode::system: return l10n.prototypeFollowSystem();
    case LanguageCode::en: return l10n.prototypeEnglish();
    case LanguageCode::ru: return l10n.prototypeRussian();
    case LanguageCode::fa: return l10n.prototypePersian();
    case LanguageCode::zh: return l10n.prototypeSimplifiedChinese();
    case LanguageCode::zhHant: return l10n.prototypeTraditionalChinese();
  }
  return l10n.prototypeFollowSystem();
}

AppLocale languageCodeLocale(LanguageCode code) {
  switch (code) {
    case LanguageCode::system: return AppLocale::fromQLocale(QLocale::system());
    // The script is what tells the two Chinese choices apart, as both have the language "zh".
    case LanguageCode::zh: return AppLocale{QStringLiteral("zh"), QStringLiteral("Hans"), {}};
    case LanguageCode::zhHant: return AppLocale{QStringLiteral("zh"), QStringLiteral("Hant"), {}};
    // Works only where the stored code is itself a language code, which "zhHant" is not.
    default: return AppLocale{languageCodeText(code), {}, {}};
  }
}

AppLocale languageCodeResolvedLocale(LanguageCode code) {
  return AppLocalePolicy::resolve(languageCodeLocale(code), AppLocalePolicy::normalizeSupportedLocales());
}

}  // namespace tovik
