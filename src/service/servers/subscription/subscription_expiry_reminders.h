#pragma once

// Reminders of subscriptions that are about to expire. Not built on this platform yet: sync
// completes at once and does nothing, so the subscription service can already call it after
// each change.

#include <QCoroTask>

namespace tovik {

class SubscriptionExpiryReminders {
 public:
  static QCoro::Task<void> sync();
};

}  // namespace tovik
