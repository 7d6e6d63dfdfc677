#pragma once

// Checks of what a user enters for a subscription, the normal form of a subscription address
// and the subscription link that imported text may hold.

#include <QString>
#include <optional>

#include "core/db/subscription_enums.h"
#include "service/servers/subscription/subscription_input.h"
#include "service/servers/subscription/subscription_results.h"

namespace tovik {

class SubscriptionValidator {
 public:
  // The first failing rule: urlRequired, urlInvalid, incompleteAgeKeys; none when valid.
  static std::optional<SubscriptionUpdateResult> validate(const SubscriptionInput& input);
};

class SubscriptionUrl {
 public:
  // Every run of white space removed, then the text cut at its first "#".
  static QString normalize(const QString& text);
};

// A subscription link found in imported text.
struct VelmoraSubscriptionLink {
  QString name;  // the address's fragment, possibly empty
  QString url;   // normalised
  SubscriptionPanel panel = SubscriptionPanel::generic;

  // The link of a line that (without its white space) is an HTTPS download address; none else.
  static std::optional<VelmoraSubscriptionLink> fromLine(const QString& line);
  bool operator==(const VelmoraSubscriptionLink&) const = default;
};

}  // namespace tovik
