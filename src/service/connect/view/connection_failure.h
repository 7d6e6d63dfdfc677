#pragma once

// How a connection error or a view's issue becomes a reason code and the text a user reads.

#include <QString>
#include <exception>
#include <optional>
#include <string>

#include "core/bridge/native/bridge_records.h"
#include "l10n/app_localizations.h"

namespace tovik {

// The reason code of an error: a resolution failure's name, a host failure's reason, the
// interface requirement's code, any other application failure's code, else the fallback.
std::string connectionFailureReason(const std::exception_ptr& error, const std::string& fallback = "changeFailed");

// The text for an error or an issue (the issue wins when given). Reasons with a title of their
// own show it with the failure's cause as the detail; the rest take the generic failure text.
QString connectionFailureMessage(const AppLocalizations& l10n, const std::exception_ptr& error,
                                 const std::optional<std::string>& issue = std::nullopt,
                                 const std::optional<QString>& operation = std::nullopt,
                                 const std::optional<PlatformPermissionResult>& permission = std::nullopt);

// False for failures the user fixes in place (no servers, too few, cancelled); the tray brings
// the main window up for the rest.
bool connectionFailureNeedsWindow(const std::exception_ptr& error);

}  // namespace tovik
