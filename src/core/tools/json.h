#pragma once

// JSON values and the two text forms the application writes: the two-space indented form of
// documents that people and the native side read, and the compact form.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace tovik {

// Objects keep their key order: replaced members keep their place, new members come last.
using Json = nlohmann::ordered_json;

// The deepest nesting accepted from outside input (files, clipboard, subscriptions, requests).
inline constexpr int kMaxJsonDepth = 512;

// Two-space indentation, a colon and one blank after each key, "{}" and "[]" for empty
// containers, non-ASCII characters unescaped, no final line break.
std::string writeJsonIndented(const Json& value);

// No white space at all.
std::string writeJsonCompact(const Json& value);

// Parses JSON text from outside. Fails with a FormatError carrying the byte offset of the
// fault on a syntax error, invalid UTF-8, or nesting deeper than maxDepth.
Json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);
// The failure of a text that does not parse at the byte: where it stopped, in the line and
// column (counted from 1, in characters) a person reading the text counts.
JsonSyntaxError jsonSyntaxErrorAt(std::string_view text, std::size_t byte);

// Parses and requires an object; anything else fails with the FormatError `message`.
Json parseJsonObject(std::string_view text, const std::string& message = "JSON object expected",
                     int maxDepth = kMaxJsonDepth);

}  // namespace tovik
