/*
 * Maps a locale to a new catalogue object by comparing its language code, with the script
 * consulted for Chinese alone. The supported list, the yes-or-no check and the lookup each spell
 * out the same languages, so adding one means changing all three.
 */
#include "l10n/lookup_app_localizations.h"

#include "core/errors/errors.h"

namespace tovik {

QList<AppLocale> appLocalizationsSupportedLocales() {
  return {{QStringLiteral("en"), {}, {}},
          {QStringLiteral("fa"), {}, {}},
          {QStringLiteral("ru"), {}, {}},
          {QStringLiteral("zh"), {}, {}},
          {QStringLiteral("zh"), QStringLiteral("Hant"), {}}};
}

bool appLocalizationsSupportsLocale(const AppLocale& locale) {
  const QString& language = locale.languageCode;
  return language == u"en" || language == u"fa" || language == u"ru" || language == u"zh";
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
  const QString& language = locale.languageCode;
  // This has to come before the plain "zh" test, which would also match. So zh with Hant gives
  // Traditional Chinese, while zh with Hans or no script falls through to AppLocalizationsZh.
  if (language == u"zh" && locale.scriptCode == u"Hant") return std::make_unique<AppLocalizationsZhHant>();
  if (language == u"en") return std::make_unique<AppLocalizationsEn>();
  if (language == u"fa") return std::make_unique<AppLocalizationsFa>();
  if (language == u"ru") return std::make_unique<AppLocalizationsRu>();
  if (language == u"zh") return std::make_unique<AppLocalizationsZh>();
  throw ArgumentError(
      "AppLocalizations.delegate failed to load unsupported locale \"" + locale.toString().toStdString() +
      "\". This is likely an issue with the localizations generation tool. Please report it with a sample "
      "that reproduces it and the message generator's configuration (src/l10n/l10n.cmake).");
}

}  // namespace tovik
