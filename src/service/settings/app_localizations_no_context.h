#pragma once

// The message catalogue for texts made outside any screen (tray menu, notifications, validators,
// names of setting values): it follows the interface language chosen on the event bus.

#include <memory>

#include "l10n/app_localizations.h"

namespace tovik {

// A new catalogue for the event bus's current language (the system's when no bus exists yet);
// English with the locale name "en" when that lookup fails. Never fails itself.
std::unique_ptr<AppLocalizations> appLocalizationsNoContext() noexcept;

}  // namespace tovik
