#pragma once

// Subscription bodies: opening them (age decryption, Base64) and turning them into outbounds.

#include "json_input.h"
#include "text_buffer.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovik::corelib {

// The plain text of a body: decrypted with the age identity when it is age-encrypted
// (binary, ASCII-armoured, or Base64 of the binary form), then Base64-decoded when the whole
// body is Base64 of UTF-8 text; otherwise returned as it is.
std::string decodeSubscriptionText(std::string_view text, const std::optional<std::string>& ageSecretKey);

// Outbound objects for the links (one per line), or the proxy outbounds of an Xray JSON
// document (an object, or a list of them). A line that cannot be read is skipped; when
// nothing at all could be read, the first line's error is raised.
Json convertShareText(std::string_view text, const std::optional<std::string>& ageSecretKey);
// The same list appended to out as compact JSON text (as compactJson writes it), without building
// a document of it.
void appendShareTextOutbounds(std::string_view text, const std::optional<std::string>& ageSecretKey, TextBuffer& out);

// Links for the proxy outbounds of an Xray JSON text (a document with "outbounds", a list of
// outbounds, or one outbound), joined by line feeds.
std::string convertXrayJsonToLinks(std::string_view xrayJson);

}  // namespace tovik::corelib
