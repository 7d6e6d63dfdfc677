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

// The same plain text, without copying a body that needs no decoding. textIsUtf8: the caller has
// found text to be UTF-8 already (the request readers check it), which spares a pass over
// megabytes.
struct PlainSubscriptionText {
  std::optional<std::string> decoded;  // the text when it was decrypted or decoded
  std::string_view given;              // else the body as given
  bool utf8 = false;                   // the text is known to be UTF-8

  std::string_view text() const { return decoded ? std::string_view(*decoded) : given; }
};
PlainSubscriptionText plainSubscriptionText(std::string_view text, const std::optional<std::string>& ageSecretKey,
                                            bool textIsUtf8);

// Outbound objects for the links (one per line), or the proxy outbounds of an Xray JSON
// document (an object, or a list of them). A line that cannot be read is skipped; when
// nothing at all could be read, the first line's error is raised.
Json convertShareText(std::string_view text, const std::optional<std::string>& ageSecretKey);
// The same list appended to out as compact JSON text (as compactJson writes it), without building
// a document of it.
void appendShareTextOutbounds(std::string_view text, const std::optional<std::string>& ageSecretKey, TextBuffer& out,
                              bool textIsUtf8 = false);

// Links for the proxy outbounds of an Xray JSON text (a document with "outbounds", a list of
// outbounds, or one outbound), joined by line feeds.
std::string convertXrayJsonToLinks(std::string_view xrayJson);

}  // namespace tovik::corelib
