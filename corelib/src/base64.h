#pragma once

// Base64 in the forms share links and subscriptions use: the standard and the URL-safe
// alphabet, padding optional, and (for bodies) white space anywhere.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::corelib {

// Decodes either alphabet (even mixed), padding optional. White space is rejected unless
// skipWhitespace is set. Nothing when the text is not Base64.
std::optional<std::string> decodeBase64(std::string_view text, bool skipWhitespace = false);

std::string encodeBase64(std::string_view bytes, bool padded = true);
std::string encodeBase64Url(std::string_view bytes, bool padded = false);

// True when every byte is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);
// The length of the well-formed UTF-8 character that starts text (whose first byte is not
// ASCII), or 0 when it is not one.
std::size_t utf8CharacterLength(std::string_view text);

}  // namespace tovik::corelib
