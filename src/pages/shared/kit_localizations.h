#pragma once

// The message catalogue the kit's own texts (Cancel, OK, Close dialog, ...) come from. The
// window's root sets it when the language changes; English until then.

#include <memory>

#include "l10n/app_localizations.h"

namespace tovik {

class KitLocalizations {
 public:
  static const AppLocalizations& current();
  static void setCurrent(std::unique_ptr<AppLocalizations> localizations);
};

// The window's current texts, for code that has no page to ask.
inline const AppLocalizations& texts() { return KitLocalizations::current(); }

}  // namespace tovik
