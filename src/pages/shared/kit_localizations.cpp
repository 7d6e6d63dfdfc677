#include "pages/shared/kit_localizations.h"

#include <vector>

#include "l10n/lookup_app_localizations.h"

namespace tovik {

namespace {

// Every catalogue made stays until the process ends, one per language: code that took the texts
// before a change of language (a page's wait that began in the old language, a dialog built
// with them) may still read them after the change, and there are only so many languages.
struct Catalogues {
  std::vector<std::unique_ptr<AppLocalizations>> made;
  const AppLocalizations* current = nullptr;
};

Catalogues& catalogues() {
  static Catalogues kept;
  return kept;
}

}  // namespace

KitLanguageChanges& KitLanguageChanges::instance() {
  static auto* changes = new KitLanguageChanges;
  return *changes;
}

const AppLocalizations& KitLocalizations::current() {
  Catalogues& kept = catalogues();
  if (!kept.current) setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
  return *kept.current;
}

void KitLocalizations::setCurrent(std::unique_ptr<AppLocalizations> localizations) {
  if (!localizations) return;
  Catalogues& kept = catalogues();
  const QString before = kept.current ? kept.current->localeName() : QString();
  const AppLocalizations* chosen = nullptr;
  for (const std::unique_ptr<AppLocalizations>& made : kept.made) {
    if (made->localeName() == localizations->localeName()) chosen = made.get();
  }
  if (!chosen) {
    kept.made.push_back(std::move(localizations));
    chosen = kept.made.back().get();
  }
  kept.current = chosen;
  if (!before.isEmpty() && chosen->localeName() != before) emit KitLanguageChanges::instance().changed();
}

void onKitTextsChanged(QObject* context, std::function<void()> relabel) {
  QObject::connect(&KitLanguageChanges::instance(), &KitLanguageChanges::changed, context, std::move(relabel));
}

}  // namespace tovik
