#include "pages/main/app_language.h"

#include <QApplication>
#include <QEvent>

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
  // Every widget hears of it as of a new translation: a kit part that a page keeps across the
  // change (an app bar's Back) relabels itself with its names.
  QEvent relabel(QEvent::LanguageChange);
  if (qApp) QCoreApplication::sendEvent(qApp, &relabel);
}

}  // namespace tovik
