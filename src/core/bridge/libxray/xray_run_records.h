#pragma once

// Payloads that carry one complete Xray configuration as JSON text: the configuration test and
// the run request, and the run configuration recovered from a stored envelope text.

#include <optional>
#include <string>
#include <string_view>

#include "core/tools/json.h"

namespace tovik {

struct TestXrayRequest {
  std::string xrayJson;

  static TestXrayRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const TestXrayRequest&) const = default;
};

struct RunXrayRequest {
  std::optional<std::string> xrayJson;

  static RunXrayRequest fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RunXrayRequest&) const = default;
};

struct LibXrayRunConfig {
  RunXrayRequest request;

  // Reads an envelope text (the start file's core invocation): it must be a JSON object whose
  // members have the right types; an absent payload reads as an empty one, so a missing
  // configuration gives a request with no xrayJson rather than a failure.
  static LibXrayRunConfig fromInvokeText(std::string_view text);
  bool operator==(const LibXrayRunConfig&) const = default;
};

}  // namespace tovik
