#pragma once

// The successful replies of the two subscription calls read without a document. A decoding
// reply carries megabytes of text and a conversion reply tens of thousands of outbounds: a tree
// of either costs more than the call itself. Only a reply of the plain successful form is read
// here ({"success": true, "data": {<one member>}, "error": text}, members in any order); for
// anything else the callers read the reply with the general parser, which also reports faults.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::LibXrayReplyFrame {

// The decoded "text" of a decoding reply.
std::optional<std::string> decodedText(std::string_view reply);

// The text of each outbound of a conversion reply, in order; each is a checked JSON object.
std::optional<std::vector<std::string_view>> outboundTexts(std::string_view reply);

}  // namespace tovik::LibXrayReplyFrame
