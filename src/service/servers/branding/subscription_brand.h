#pragma once

// Reading a provider's colour profile text into its validated, normalised record.

#include <QString>
#include <optional>

#include "service/servers/branding/zoro_color_profile.h"

namespace tovik {

class SubscriptionBrand {
 public:
  // The profile of a colour-profile JSON text; none for an absent text, a text longer than
  // 32,768 characters after trimming, text that is not JSON or not a JSON object, and a profile
  // that sets no role colour and no background colour.
  static std::optional<ZoroColorProfile> readColorProfile(const std::optional<QString>& text);

  // "#RRGGBBAA" (upper case, alpha last) for a six- or eight-digit hexadecimal colour text with
  // blanks around it; none for anything else.
  static std::optional<QString> normalizeColor(const QString& text);
};

}  // namespace tovik
