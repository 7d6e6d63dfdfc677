#pragma once

// The English message catalogue, for tests that compare with the texts a user sees.

#include <memory>

#include "l10n/app_locale.h"
#include "l10n/lookup_app_localizations.h"

namespace tovik::test {

inline std::unique_ptr<AppLocalizations> english() {
  return lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}});
}

}  // namespace tovik::test
