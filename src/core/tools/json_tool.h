#pragma once

// JSON copying and the packed JSON form kept in preferences (two-space JSON, UTF-8, Base64).

#include <string>
#include <string_view>

#include "core/tools/json.h"

namespace tovik::JsonTool {

// A deep copy of a JSON object: same keys in the same order, nested objects and lists copied.
// Fails with the FormatError "Invalid JSON value" on anything that is not plain JSON (binary
// values, or a value that is not an object at the top).
Json copyMap(const Json& map);

// The object as two-space JSON text, UTF-8, then standard Base64 with padding.
std::string encodeJsonToBase64(const Json& object);

// Base64 to bytes, strict UTF-8, JSON (with the nesting limit); any JSON value is returned.
// Fails with a FormatError on bad Base64, bad UTF-8 or bad JSON.
Json decodeBase64ToJson(std::string_view base64);

}  // namespace tovik::JsonTool
