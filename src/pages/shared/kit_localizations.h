#pragma once

// The message catalogue the kit's own texts (Cancel, OK, Close dialog, ...) come from. The
// window's root sets it when the language changes; English until then.

#include <QObject>
#include <functional>
#include <memory>

#include "l10n/app_localizations.h"

namespace tovik {

class KitLocalizations {
 public:
  static const AppLocalizations& current();
  // Makes `localizations` current; when its language differs from the one before, every
  // `onKitTextsChanged` listener relabels.
  static void setCurrent(std::unique_ptr<AppLocalizations> localizations);
};

// The window's current texts, for code that has no page to ask.
inline const AppLocalizations& texts() { return KitLocalizations::current(); }

// Announces a change of language to the widgets that listen.
class KitLanguageChanges : public QObject {
  Q_OBJECT

 public:
  static KitLanguageChanges& instance();

 signals:
  void changed();

 private:
  using QObject::QObject;
};

// Runs `relabel` after each change of language, for as long as `context` lives: a widget that
// set its texts once puts them again in the new language.
void onKitTextsChanged(QObject* context, std::function<void()> relabel);

}  // namespace tovik
