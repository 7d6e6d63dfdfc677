#include "pages/main/app_language.h"

#include "pages/shared/kit_localizations.h"

namespace tovik {

AppLanguage& AppLanguage::instance() {
  static AppLanguage* language = new AppLanguage;
  return *language;
}

const AppLocalizations& AppLanguage::l10n() const { return KitLocalizations::current(); }

void AppLanguage::set(std::unique_ptr<AppLocalizations> localizations, Qt::LayoutDirection direction) {
  KitLocalizations::setCurrent(std::move(localizations));
  direction_ = direction;
  emit changed();
}

}  // namespace tovik
