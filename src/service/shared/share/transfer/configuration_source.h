#pragma once

// What can be exported and imported as one document (an Xray configuration, or a custom route
// of either kind), and a JSON text paired with its parsed value.

#include <string>
#include <string_view>

#include "core/tools/json.h"

namespace tovik {

enum class ConfigurationKind { raw, custom, customAdvanced };

struct ConfigurationSource {
  std::string text;
  Json parsed;

  // A syntax failure (also a nesting too deep) is a JsonDiagnostic with the byte offset.
  static ConfigurationSource parse(std::string_view text);
  // The value with its two-space indented text.
  static ConfigurationSource encoded(Json value);
};

}  // namespace tovik
