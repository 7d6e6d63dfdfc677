/*
 * Wraps the catalogue lookup so that a standard exception ends as a logged warning and the English
 * catalogue instead of reaching the caller.
 */
#include "service/settings/app_localizations_for_locale.h"

#include <QDebug>

#include "l10n/lookup_app_localizations.h"

namespace tovik {

std::unique_ptr<AppLocalizations> appLocalizationsForLocale(const AppLocale& locale) noexcept {
  try {
    return lookupAppLocalizations(locale);
  } catch (const std::exception& error) {
    qWarning().noquote() << "Message catalogue lookup failed:" << error.what();
  }
  return std::make_unique<AppLocalizationsEn>();
}

}  // namespace tovik
