/*
 * Gives each subscription outcome code a fixed text name, spelled exactly like its enumerator.
 */
#include "service/servers/subscription/subscription_results.h"

namespace tovik {

QString subscriptionUpdateResultName(SubscriptionUpdateResult result) {
  // There is no default case, so a compiler that checks switches over enums can warn when a new
  // code is added without a name here. Each name is written out by hand, so renaming an enumerator
  // does not change its text.
  switch (result) {
    case SubscriptionUpdateResult::success: return QStringLiteral("success");
    case SubscriptionUpdateResult::nameRequired: return QStringLiteral("nameRequired");
    case SubscriptionUpdateResult::urlRequired: return QStringLiteral("urlRequired");
    case SubscriptionUpdateResult::urlInvalid: return QStringLiteral("urlInvalid");
    case SubscriptionUpdateResult::duplicateUrl: return QStringLiteral("duplicateUrl");
    case SubscriptionUpdateResult::incompleteAgeKeys: return QStringLiteral("incompleteAgeKeys");
    case SubscriptionUpdateResult::downloadFailed: return QStringLiteral("downloadFailed");
    case SubscriptionUpdateResult::hwidRequired: return QStringLiteral("hwidRequired");
    case SubscriptionUpdateResult::hwidLimitReached: return QStringLiteral("hwidLimitReached");
    case SubscriptionUpdateResult::hwidRejected: return QStringLiteral("hwidRejected");
    case SubscriptionUpdateResult::remnawaveFormatMismatch: return QStringLiteral("remnawaveFormatMismatch");
    case SubscriptionUpdateResult::invalidAgeSecretKey: return QStringLiteral("invalidAgeSecretKey");
    case SubscriptionUpdateResult::missingAgeSecretKey: return QStringLiteral("missingAgeSecretKey");
    case SubscriptionUpdateResult::decryptFailed: return QStringLiteral("decryptFailed");
    case SubscriptionUpdateResult::contentTooLarge: return QStringLiteral("contentTooLarge");
    case SubscriptionUpdateResult::invalidContent: return QStringLiteral("invalidContent");
    case SubscriptionUpdateResult::notFound: return QStringLiteral("notFound");
    case SubscriptionUpdateResult::writeFailed: return QStringLiteral("writeFailed");
  }
  // Reached only by a value that is none of the enumerators, for instance one cast from an
  // integer. It then shares the name of writeFailed, so the caller gets a usable name even then,
  // but cannot tell the two apart by it.
  return QStringLiteral("writeFailed");
}

}  // namespace tovik
