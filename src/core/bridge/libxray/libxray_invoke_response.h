#pragma once

// The core library's reply to one call: whether it succeeded, the method's result record and
// the error text (always present, empty when there is no error).

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

struct LibXrayInvokeResponse {
  bool success = false;
  std::optional<Json> data;  // a JSON object
  std::string error;

  // `success` (a boolean) and `error` (a text) are required; a wrong type fails the read.
  static LibXrayInvokeResponse fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const LibXrayInvokeResponse&) const = default;
};

}  // namespace tovik
