#pragma once

// A copy of the window's texts that a worker may keep while it builds a list: the window's own
// are replaced when the language changes.

#include <memory>

#include "l10n/app_localizations.h"

namespace tovik {

std::shared_ptr<const AppLocalizations> workerTexts(const AppLocalizations& texts);

}  // namespace tovik
