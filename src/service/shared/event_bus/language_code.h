#pragma once

// The interface language choice, stored in the preferences by its code text.

#include <QString>
#include <optional>

#include "l10n/app_locale.h"

namespace tovik {

class AppLocalizations;

enum class LanguageCode { system, en, ru, fa, zh, zhHant };

// The stored code: "system", "en", "ru", "fa", "zh" or "zhHant". The codes of en, ru and fa
// are also their locales' language codes.
QString languageCodeText(LanguageCode code);

// The value whose code equals the text exactly; system for anything else or no text.
LanguageCode languageCodeFromString(const std::optional<QString>& text);

// The label shown for the choice.
QString languageCodeLabel(LanguageCode code, const AppLocalizations& l10n);

// The locale asked for by the choice: the platform's for system, Chinese with the script
// "Hans" or "Hant" for the two Chinese choices, else the language code alone.
AppLocale languageCodeLocale(LanguageCode code);

// That locale resolved against the supported locales by the locale policy.
AppLocale languageCodeResolvedLocale(LanguageCode code);

}  // namespace tovik
