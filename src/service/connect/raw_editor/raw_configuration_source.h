#pragma once

// A JSON text together with its decoded value, so that checks on the value can still hand on
// the text exactly as the user typed it.

#include <string>

#include "core/tools/json.h"

namespace tovik {

struct RawConfigurationSource {
  std::string text;
  Json value;

  // The text and its value; a syntax error fails with a JsonDiagnostic at its offset.
  static RawConfigurationSource parse(const std::string& text);
  // The value and its text written with two-space indentation.
  static RawConfigurationSource encoded(const Json& value);
};

}  // namespace tovik
