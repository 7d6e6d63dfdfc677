#pragma once

// Payload and result of pingBatch: several configurations probed in one call, one result per
// configuration in request order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct PingBatchItemRequest {
  std::string xrayJson;  // the configuration as one JSON text

  static PingBatchItemRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PingBatchItemRequest&) const = default;
};

struct PingBatchRequest {
  std::vector<PingBatchItemRequest> configs;
  std::int64_t timeout = 0;  // whole seconds
  std::string url;

  static PingBatchRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PingBatchRequest&) const = default;
};

struct PingBatchItemResponse {
  std::optional<bool> success;
  std::optional<std::int64_t> delay;
  std::optional<std::string> error;

  static PingBatchItemResponse fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PingBatchItemResponse&) const = default;
};

struct PingBatchResponse {
  std::optional<std::vector<PingBatchItemResponse>> results;

  static PingBatchResponse fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PingBatchResponse&) const = default;
};

}  // namespace tovik
