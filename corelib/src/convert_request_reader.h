#pragma once

// The two requests that carry a whole subscription body, share-link conversion and subscription
// decoding without an age key, read straight from their text without building a document: a body
// of several megabytes would otherwise be copied character by character into a tree and then
// copied again out of it.

#include <optional>
#include <string>
#include <string_view>

namespace tovik::corelib {

enum class TextMethod { convertShareLinksToXrayJson, decodeSubscriptionText };

// True when the request is exactly
// {"apiVersion": 3, "method": <one of TextMethod>, "payload": {"text": "..."}}
// (members in any order, "apiVersion" optional, any JSON white space); method is then the named
// method and text the payload's text: a view into the request, or into unescaped when it had
// escapes. False for any other request, well-formed or not: the general reader then answers it
// and reports what is wrong.
bool readSimpleTextRequest(std::string_view request, TextMethod& method, std::string_view& text,
                           std::string& unescaped);

}  // namespace tovik::corelib
