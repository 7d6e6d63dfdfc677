#pragma once

// Small decoding helpers of the share-link parsers: Base64 in either alphabet with optional
// padding, strict UTF-8, and percent decoding that refuses broken escapes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tools/json.h"

namespace tovik::share_text {

// Standard or URL-safe alphabet, padding optional; nothing when the text is not Base64.
std::optional<std::string> decodeBase64Flexible(std::string_view text);
// Nothing when the bytes are not valid UTF-8.
std::optional<std::string> validUtf8(std::string_view bytes);
// Percent escapes decoded; nothing when an escape is broken ("%" not followed by two hex digits).
std::optional<std::string> percentDecode(std::string_view text);
// Form-field decoding: "+" is a blank, then percent escapes.
std::optional<std::string> formDecode(std::string_view text);

std::string base64Standard(std::string_view bytes);
std::string base64UrlUnpadded(std::string_view bytes);

std::string trim(std::string_view text);
std::string lowerAscii(std::string_view text);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool hasWhiteSpace(std::string_view text);
// A JSON array of the texts, in order.
Json jsonStringList(const std::vector<std::string>& parts);

}  // namespace tovik::share_text
