#pragma once

// The one outcome code of every subscription operation, and the records the subscription
// service returns: a refresh, an insert, the mode availability and the ids a connection uses.

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>

#include "service/connect/coordinator/subscription_node_references.h"

namespace tovik {

enum class SubscriptionUpdateResult {
  success,
  nameRequired,
  urlRequired,
  urlInvalid,
  duplicateUrl,
  incompleteAgeKeys,
  downloadFailed,
  hwidRequired,
  hwidLimitReached,
  hwidRejected,
  remnawaveFormatMismatch,
  invalidAgeSecretKey,
  missingAgeSecretKey,
  decryptFailed,
  contentTooLarge,
  invalidContent,
  notFound,
  writeFailed,
};

QString subscriptionUpdateResultName(SubscriptionUpdateResult result);

struct SubscriptionRefreshResult {
  SubscriptionUpdateResult result = SubscriptionUpdateResult::success;
  std::int64_t count = 0;   // servers now offered
  bool superseded = false;  // a newer operation took over; nothing was written
  std::exception_ptr error;
};

struct SubscriptionInsertResult {
  SubscriptionUpdateResult result = SubscriptionUpdateResult::success;
  std::int64_t subscriptionId = 0;  // 0 when nothing was inserted
  std::int64_t count = 0;
  std::exception_ptr error;
};

// How many active, selectable servers a subscription offers in a mode, and whether the current
// selection stays valid in it.
struct SubscriptionModeAvailability {
  std::int64_t count = 0;
  bool selectionValid = true;
  bool operator==(const SubscriptionModeAvailability&) const = default;
};

}  // namespace tovik
