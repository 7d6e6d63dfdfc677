#include "pages/shared/kit_localizations.h"

#include "l10n/lookup_app_localizations.h"

namespace tovik {

namespace {

std::unique_ptr<AppLocalizations>& slot() {
  static std::unique_ptr<AppLocalizations> localizations;
  return localizations;
}

}  // namespace

const AppLocalizations& KitLocalizations::current() {
  auto& current = slot();
  if (!current) current = lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}});
  return *current;
}

void KitLocalizations::setCurrent(std::unique_ptr<AppLocalizations> localizations) {
  if (localizations) slot() = std::move(localizations);
}

}  // namespace tovik
