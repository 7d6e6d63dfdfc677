/*
 * Turns result codes and their causes into localized text for the user. titleOf picks the sentence
 * for a code, subscriptionFailureMessage combines it with the cause, and
 * subscriptionRefreshMessage gathers one line for each subscription that needs reporting.
 * Cancellation is recognised first in both, so it is not presented as a failure.
 */
#include "service/servers/subscription/subscription_messages.h"

#include <QStringList>

#include "core/async/cancellation_signal.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {
namespace {

QString titleOf(const AppLocalizations& l10n, SubscriptionUpdateResult result, bool updating) {
  using R = SubscriptionUpdateResult;
  switch (result) {
    case R::nameRequired: return l10n.validationNameRequired();
    case R::urlRequired: return l10n.validationUrlRequired();
    case R::urlInvalid: return l10n.validationUrlInvalid();
    case R::duplicateUrl: return l10n.validationUrlDuplicate();
    case R::incompleteAgeKeys: return l10n.prototypeAgeBothKeysRequired();
    case R::downloadFailed: return l10n.subscriptionDownloadFailed();
    case R::hwidRequired: return l10n.subscriptionHwidRequired();
    case R::hwidLimitReached: return l10n.subscriptionHwidLimitReached();
    case R::hwidRejected: return l10n.subscriptionHwidRejected();
    case R::remnawaveFormatMismatch: return l10n.subscriptionRemnawaveFormatTitle();
    case R::invalidAgeSecretKey: return l10n.subscriptionInvalidAgeSecretKey();
    case R::missingAgeSecretKey: return l10n.subscriptionMissingAgeSecretKey();
    case R::decryptFailed: return l10n.subscriptionDecryptFailed();
    case R::contentTooLarge: return l10n.subscriptionDecryptedTooLarge();
    // The same code reads differently by occasion: no available entries during a refresh, not
    // added for a new subscription.
    case R::invalidContent: return updating ? l10n.prototypeNoAvailableEntries() : l10n.prototypeSubscriptionNotAdded();
    case R::notFound: return l10n.prototypeTemporarilyUnavailable();
    // Listed without a default, so a compiler that checks enum switches can point out a new code
    // lacking a title.
    case R::success:
    case R::writeFailed: break;
  }
  return l10n.buttonSaveFailed();
}

}  // namespace

// An exception_ptr reveals its type only by being rethrown. Cancellation arrives in three forms: a
// client error of kind cancel, an AppFailure with the code "cancelled", or a CancelledError; a
// null pointer is none of them.
bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientError& failure) {
    return failure.kind() == HttpClientErrorKind::cancel;
  } catch (const AppFailure& failure) {
    return failure.code() == "cancelled";
  } catch (const CancelledError&) {
    return true;
  } catch (...) {
    return false;
  }
}

QString subscriptionFailureMessage(const AppLocalizations& l10n, SubscriptionUpdateResult result,
                                   std::exception_ptr error, bool updating) {
  if (isCancellation(error)) return l10n.prototypeCancel();
  // A missing row is found without an exception, so a conflict failure is made here to give
  // appFailureMessage a category to work with.
  if (result == SubscriptionUpdateResult::notFound && !error) {
    error = std::make_exception_ptr(AppFailure(FailureCategory::conflict, "notFound"));
  }
  return appFailureMessage(l10n, error, titleOf(l10n, result, updating));
}

// With results A refreshed with 5 servers, B cancelled and C failed to download, only C gets a
// line. An empty text therefore means nothing to report, while an empty list has its own message.
QString subscriptionRefreshMessage(const AppLocalizations& l10n,
                                   const std::vector<std::pair<SubscriptionData, SubscriptionRefreshResult>>& results) {
  if (results.empty()) return l10n.prototypeNoMatchingSubscriptions();
  QStringList lines;
  for (const auto& [row, refresh] : results) {
    if (refresh.superseded || isCancellation(refresh.error)) continue;
    // Success alone is not enough: a refresh with a count of 0 is still reported.
    if (refresh.result == SubscriptionUpdateResult::success && refresh.count > 0) continue;
    lines.append(row.name + QStringLiteral(": ") +
                 subscriptionFailureMessage(l10n, refresh.result, refresh.error, true));
  }
  return lines.join(u'\n');
}

}  // namespace tovik
