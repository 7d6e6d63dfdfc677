/*
 * Gives callers an awaitable step that completes without any work.
 */
#include "service/servers/subscription/subscription_expiry_reminders.h"

namespace tovik {

QCoro::Task<void> SubscriptionExpiryReminders::sync() { co_return; }

}  // namespace tovik
