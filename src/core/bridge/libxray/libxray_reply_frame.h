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

#include "core/bridge/libxray/converted_outbounds.h"

namespace tovik::LibXrayReplyFrame {

// The decoded "text" of a decoding reply.
std::optional<std::string> decodedText(std::string_view reply);

// The outbounds of a conversion reply, in order, each a checked JSON object, as views into the
// reply appended to `into` (false, with `into` as it was, when the reply is not of the plain
// form). An outbound in the compact writer's form comes with its members, read in the same pass
// that checks it: its row is then made without reading it again. The reply must outlive the
// views; the caller keeps it in `into.replies`.
bool readOutbounds(std::string_view reply, ConvertedOutbounds& into);

}  // namespace tovik::LibXrayReplyFrame
