#pragma once

// The catalogue for a locale that never fails: English when the locale has no catalogue.

#include <memory>

#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"

namespace tovik {

// A new catalogue for the locale, or the English one (locale name "en") when the lookup fails.
std::unique_ptr<AppLocalizations> appLocalizationsForLocale(const AppLocale& locale) noexcept;

}  // namespace tovik
