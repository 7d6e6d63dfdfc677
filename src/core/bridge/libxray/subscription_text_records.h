#pragma once

// Payloads and result of the two methods that read subscription and share-link text, which may
// be encrypted with the user's age key.

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct AgeDecryptConfig {
  std::string secretKey;

  static AgeDecryptConfig fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const AgeDecryptConfig&) const = default;
};

struct DecodeSubscriptionTextRequest {
  std::string text;
  std::optional<AgeDecryptConfig> age;

  static DecodeSubscriptionTextRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const DecodeSubscriptionTextRequest&) const = default;
};

struct ConvertShareLinksToXrayJsonRequest {
  std::string text;
  std::optional<AgeDecryptConfig> age;

  static ConvertShareLinksToXrayJsonRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ConvertShareLinksToXrayJsonRequest&) const = default;
};

struct DecodeSubscriptionTextResponse {
  std::string text;

  static DecodeSubscriptionTextResponse fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const DecodeSubscriptionTextResponse&) const = default;
};

}  // namespace tovik
