/*
 * Defines the two records of a free-port call as plain values that can be compared and carried to
 * and from JSON.
 */
#pragma once

// Payload and result of getFreePorts.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct GetFreePortsRequest {
  std::int64_t count = 0;
  // Empty when the key is missing or null, which operator== tells apart from a present list of no
  // ports.
  std::optional<std::vector<std::int64_t>> excludePorts;

  static GetFreePortsRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const GetFreePortsRequest&) const = default;
};

struct GetFreePortsResponse {
  std::optional<std::vector<std::int64_t>> ports;

  static GetFreePortsResponse fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const GetFreePortsResponse&) const = default;
};

}  // namespace tovik
