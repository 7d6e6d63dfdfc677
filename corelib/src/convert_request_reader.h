#pragma once

// The most common request, share-link conversion without an age key, read straight from its text
// without building a document: a subscription body of several megabytes would otherwise be
// copied character by character into a tree and then copied again out of it.

#include <optional>
#include <string>
#include <string_view>

namespace tovik::corelib {

// True when the request is exactly
// {"apiVersion": 3, "method": "convertShareLinksToXrayJson", "payload": {"text": "..."}}
// (members in any order, "apiVersion" optional, any JSON white space); text is then the
// payload's text: a view into the request, or into unescaped when it had escapes. False for any
// other request, well-formed or not: the general reader then answers it and reports what is wrong.
bool readSimpleConvertRequest(std::string_view request, std::string_view& text, std::string& unescaped);

}  // namespace tovik::corelib
