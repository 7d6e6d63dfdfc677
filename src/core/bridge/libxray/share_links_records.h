#pragma once

// Payload and result of convertXrayJsonToShareLinks.

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct ConvertXrayJsonToShareLinksRequest {
  std::string xrayJson;  // the configuration as one JSON text

  static ConvertXrayJsonToShareLinksRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ConvertXrayJsonToShareLinksRequest&) const = default;
};

struct ConvertXrayJsonToShareLinksResponse {
  std::optional<std::string> links;

  static ConvertXrayJsonToShareLinksResponse fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ConvertXrayJsonToShareLinksResponse&) const = default;
};

}  // namespace tovik
