#pragma once

// The one place where an error becomes the text a user reads: a localised title, then a line
// break and the technical details when they add something.

#include <QString>
#include <exception>
#include <optional>
#include <string_view>

#include "l10n/app_localizations.h"

namespace tovik {

// The user message for an error (null means no error). The title comes from the first core start
// or stop code along the AppFailure cause chain, else from `operation`, else from the error's
// category. Never throws.
QString appFailureMessage(const AppLocalizations& l10n, const std::exception_ptr& error,
                          const std::optional<QString>& operation = std::nullopt);

// The detail line of the user message alone: in the window's language where the failure's own
// text would be a library's or a parser's offset, else the technical detail line.
QString appFailureDetails(const AppLocalizations& l10n, const std::exception_ptr& error);

// The localised title of a core start or stop failure code ("startFailed", "stopFailed",
// "startTimeout", "stopTimeout"); nothing for any other code.
std::optional<QString> nativeOperationFailureTitle(const AppLocalizations& l10n, std::string_view code);

}  // namespace tovik
