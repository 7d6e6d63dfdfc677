#pragma once

// The only way subscription outcomes become user texts: one failure message per result code,
// and the summary of a refresh of several subscriptions.

#include <QString>
#include <exception>
#include <utility>
#include <vector>

#include "core/db/subscription_row.h"
#include "l10n/app_localizations.h"
#include "service/servers/subscription/subscription_results.h"

namespace tovik {

// A cancelled download or an AppFailure "cancelled".
bool isCancellation(const std::exception_ptr& error);

// The code's title, then the error's technical detail when it adds something. A cancellation
// gives the cancel label alone. `updating`: a refresh rather than an add.
QString subscriptionFailureMessage(const AppLocalizations& l10n, SubscriptionUpdateResult result,
                                   std::exception_ptr error = nullptr, bool updating = false);

// One line per refresh that failed (superseded, cancelled and successful refreshes give none);
// empty when all succeeded; the "no matching results" text for no subscriptions at all.
QString subscriptionRefreshMessage(const AppLocalizations& l10n,
                                   const std::vector<std::pair<SubscriptionData, SubscriptionRefreshResult>>& results);

}  // namespace tovik
