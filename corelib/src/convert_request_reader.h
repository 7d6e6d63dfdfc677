#pragma once

// The requests that carry a body of text (share-link conversion and subscription decoding, with
// or without an age key; the configuration check and conversion back to links), read straight
// from their text without building a document: a body of several megabytes would otherwise be
// copied character by character into a tree and then copied again out of it.

#include <optional>
#include <string>
#include <string_view>

namespace tovik::corelib {

enum class TextMethod { convertShareLinksToXrayJson, decodeSubscriptionText, convertXrayJsonToShareLinks, testXray };

// True when the request is exactly
// {"apiVersion": 3, "method": <one of TextMethod>, "payload": {<member>: "..."}}
// where the member is "text" for the first two methods, with an optional "age": null or
// {"secretKey": "..."} beside it, and "xrayJson" for the others (members in any order,
// "apiVersion" optional, any JSON white space); method is then the named method, text the
// payload's text (UTF-8, which the reader checks; a view into the request, or into unescaped
// when it had escapes) and ageSecretKey the key, none when absent or blank. False for any other request, well-formed or
// not: the general reader then answers it and reports what is wrong.
bool readSimpleTextRequest(std::string_view request, TextMethod& method, std::string_view& text, std::string& unescaped,
                           std::optional<std::string>& ageSecretKey);

}  // namespace tovik::corelib
