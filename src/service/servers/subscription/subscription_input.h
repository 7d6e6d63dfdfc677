#pragma once

// What a user entered for a subscription (or what a stored row yields): its name, address,
// optional age key pair, panel and the mode the user asked for.

#include <QString>
#include <optional>

#include "core/db/subscription_enums.h"

namespace tovik {

struct SubscriptionData;

// The age key material that goes out with a download: only the public key.
struct SubscriptionAgeContext {
  QString publicKey;
  bool operator==(const SubscriptionAgeContext&) const = default;
};

struct SubscriptionInput {
  QString name;
  QString url;
  std::optional<QString> ageSecretKey;
  std::optional<QString> agePublicKey;
  SubscriptionPanel panel = SubscriptionPanel::generic;
  std::optional<SubscriptionMode> mode;  // none: the provider's content decides

  // The trimmed key; none when absent or blank.
  std::optional<QString> normalizedAgeSecretKey() const;
  std::optional<QString> normalizedAgePublicKey() const;
  // The public key, only when both keys are present.
  std::optional<SubscriptionAgeContext> normalizedAgeContext() const;
  // Exactly one of the two keys is present.
  bool hasIncompleteAgeKeyPair() const;
  SubscriptionInput withUrl(const QString& newUrl) const;

  // The input a stored row stands for: its name, address, keys, panel and stored mode.
  static SubscriptionInput fromRow(const SubscriptionData& row);

  bool operator==(const SubscriptionInput&) const = default;
};

}  // namespace tovik
