#pragma once

// Choosing the catalogue implementation for a locale.

#include <QList>
#include <memory>

#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"

namespace tovik {

// The locales the catalogue declares, in this order: en, fa, ru, zh, zh_Hant (script only).
QList<AppLocale> appLocalizationsSupportedLocales();

// Whether the catalogue has texts for a locale: its language is en, fa, ru or zh (script and
// country do not matter). The application root asks this before it loads a catalogue.
bool appLocalizationsSupportsLocale(const AppLocale& locale);

// A new catalogue for the locale: Chinese with the script "Hant" gives Traditional Chinese (the
// country is not looked at), otherwise the language alone decides among en, fa, ru and zh.
// Throws ArgumentError for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

}  // namespace tovik
