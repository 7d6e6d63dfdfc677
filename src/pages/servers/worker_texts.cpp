/*
 * Builds a separate texts object for the same locale, falling back to English when the lookup
 * throws.
 */
#include "pages/servers/worker_texts.h"

#include <QStringList>

#include "l10n/lookup_app_localizations.h"

namespace tovik {

std::shared_ptr<const AppLocalizations> workerTexts(const AppLocalizations& texts) {
  const QStringList parts = texts.localeName().split(QLatin1Char('_'));
  AppLocale locale;
  // "zh_Hant" splits into language "zh" and script "Hant"; a plain "en" leaves the script unset.
  locale.languageCode = parts.value(0);
  if (parts.size() > 1) locale.scriptCode = parts.value(1);
  try {
    return lookupAppLocalizations(locale);
  } catch (const std::exception&) {
    AppLocale english;
    english.languageCode = QStringLiteral("en");
    return lookupAppLocalizations(english);
  }
}

}  // namespace tovik
