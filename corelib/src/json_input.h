#pragma once

// Reading JSON that comes from outside: depth-limited, with errors that say where.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tovik::corelib {

using Json = nlohmann::ordered_json;

inline constexpr int kMaxJsonDepth = 512;

// Parses text as JSON. Fails with CoreError "<what>: ..." on a syntax error, invalid UTF-8 or
// nesting deeper than kMaxJsonDepth.
Json parseInputJson(std::string_view text, const std::string& what = "invalid JSON");

// Compact text form; invalid UTF-8 inside strings is replaced instead of failing.
std::string compactJson(const Json& value);

}  // namespace tovik::corelib
