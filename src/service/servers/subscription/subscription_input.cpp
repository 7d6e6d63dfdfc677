/*
 * Normalizes the age keys of a subscription input and builds inputs from stored rows. All key
 * checks go through normalizedKey, so a blank key counts as absent everywhere, while the fields
 * themselves keep the text as entered.
 */
#include "service/servers/subscription/subscription_input.h"

#include "core/db/subscription_row.h"

namespace tovik {
namespace {

std::optional<QString> normalizedKey(const std::optional<QString>& key) {
  if (!key) return std::nullopt;
  QString trimmed = key->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::optional<QString> SubscriptionInput::normalizedAgeSecretKey() const { return normalizedKey(ageSecretKey); }

std::optional<QString> SubscriptionInput::normalizedAgePublicKey() const { return normalizedKey(agePublicKey); }

std::optional<SubscriptionAgeContext> SubscriptionInput::normalizedAgeContext() const {
  auto publicKey = normalizedAgePublicKey();
  // Half a pair gives no context, so a public key without its secret key is not announced.
  if (!publicKey || !normalizedAgeSecretKey()) return std::nullopt;
  return SubscriptionAgeContext{*publicKey};
}

bool SubscriptionInput::hasIncompleteAgeKeyPair() const {
  // True when just one side has a value: a secret key with a public key of spaces is incomplete,
  // two blank keys are not.
  return normalizedAgeSecretKey().has_value() != normalizedAgePublicKey().has_value();
}

SubscriptionInput SubscriptionInput::withUrl(const QString& newUrl) const {
  SubscriptionInput copy = *this;
  copy.url = newUrl;
  return copy;
}

SubscriptionInput SubscriptionInput::fromRow(const SubscriptionData& row) {
  SubscriptionInput input;
  input.name = row.name;
  input.url = row.url;
  input.ageSecretKey = row.ageSecretKey;
  input.agePublicKey = row.agePublicKey;
  // An unknown panel name falls back to generic; an unreadable mode stays none.
  input.panel = subscriptionPanelFromString(row.panel).value_or(SubscriptionPanel::generic);
  input.mode = subscriptionModeFromString(row.mode);
  return input;
}

}  // namespace tovik
