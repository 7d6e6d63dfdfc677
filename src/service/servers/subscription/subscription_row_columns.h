#pragma once

// What the subscription service writes into a subscription row from a load, and its internal
// signal that a newer operation took a subscription over.

#include <QString>
#include <exception>
#include <optional>

#include "core/db/subscription_row.h"
#include "service/servers/subscription/subscription_load_result.h"

namespace tovik {

// A newer operation took the subscription over, or its row changed under the operation. Never
// leaves the service: each operation turns it into its own outcome.
class SupersededSubscriptionUpdate : public std::exception {
 public:
  const char* what() const noexcept override { return "superseded subscription update"; }
};

namespace SubscriptionRowColumns {

// The user information, metadata, colours and logo of the load; a value the load lacks is
// cleared. Logo bytes that did not arrive are kept only while the logo reference is unchanged.
void applyProviderData(SubscriptionData& row, const SubscriptionLoadResult& load);
// Every provider column cleared: usage, texts, colours, logo, migration and fallback domain.
void clearProviderData(SubscriptionData& row);
// The trimmed name, else the trimmed title, else the address's host, else the address.
QString resolvedName(const QString& name, const std::optional<QString>& title, const QString& url);
// Same address, age keys and device-id settings.
bool sameRequestSource(const SubscriptionData& a, const SubscriptionData& b);
// The same request, panel and mode.
bool sameSource(const SubscriptionData& a, const SubscriptionData& b);

}  // namespace SubscriptionRowColumns

}  // namespace tovik
