#include "l10n/app_locale.h"

#include <unicode/locid.h>

#include <algorithm>

namespace tovik {
namespace {

// ICU's canonical form replaces deprecated subtags by their current ones, following the same
// registry as the platform locale types.
icu::Locale canonical(const QString& name) { return icu::Locale::createCanonical(name.toUtf8().constData()); }

}  // namespace

QString AppLocale::toString() const {
  QString text = languageCode;
  if (!scriptCode.isEmpty()) text += u'_' + scriptCode;
  if (!countryCode.isEmpty()) text += u'_' + countryCode;
  return text;
}

QString AppLocale::canonicalLanguage() const {
  // Only plain ASCII letters can be subtags; anything else is compared as it stands.
  static const auto isSubtag = [](const QString& code) {
    return !code.isEmpty() && code.size() <= 8 &&
           std::all_of(code.begin(), code.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
  };
  if (!isSubtag(languageCode)) return languageCode;
  const auto locale = canonical(languageCode);
  // A language alias may expand into a script or region (for example "sh"); only the language counts.
  return locale.isBogus() ? languageCode : QString::fromLatin1(locale.getLanguage());
}

QString AppLocale::canonicalCountry() const {
  const bool subtag = (countryCode.size() == 2 || countryCode.size() == 3) &&
                      std::all_of(countryCode.begin(), countryCode.end(),
                                  [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
  if (!subtag) return countryCode;
  const auto locale = canonical(QStringLiteral("und_") + countryCode);
  const QString country = QString::fromLatin1(locale.getCountry());
  return locale.isBogus() || country.isEmpty() ? countryCode : country;
}

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
  AppLocale result;
  result.languageCode = QLocale::languageToCode(locale.language());
  if (locale.script() != QLocale::AnyScript) result.scriptCode = QLocale::scriptToCode(locale.script());
  if (locale.territory() != QLocale::AnyTerritory) result.countryCode = QLocale::territoryToCode(locale.territory());
  return result;
}

}  // namespace tovik
