#pragma once

// Which subscriptions the sources view shows for a search text.

#include <QString>
#include <vector>

#include "core/db/subscription_row.h"

namespace tovik {

// The subscriptions whose name, a blank and URL contain the trimmed text, ignoring case; all of
// them for a blank text. The order is kept.
std::vector<SubscriptionData> matchingSources(const std::vector<SubscriptionData>& sources, const QString& query);

}  // namespace tovik
