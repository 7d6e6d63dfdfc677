#pragma once

// The one document that says how the application connects: the connection settings and the
// platform policy. Two configurations are the same exactly when their canonical texts are.

#include <string>

#include "core/tools/json.h"
#include "service/advanced/platform_policy/platform_policy.h"
#include "service/connect/connection_settings.h"

namespace tovik {

struct ConnectionConfiguration {
  ConnectionSettings connection{};
  PlatformPolicy policy{};

  // A missing or null part takes its defaults; a part that is not an object is a type error;
  // the policy's format errors fail the read.
  static ConnectionConfiguration fromJson(const Json& json);
  Json toJson() const;
  // The canonical text: compact JSON of toJson, stored and compared to detect changes.
  std::string encode() const;
};

}  // namespace tovik
