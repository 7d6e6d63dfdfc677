#pragma once

// The row of a share-link outbound made straight from its JSON text in the core library's reply,
// without a document: what XrayShareReader makes of the outbound's document (the tag split into
// name and description, the outbound row format of outboundCompanion), byte for byte. A list of
// thousands of servers spends most of its time in those documents otherwise.

#include <optional>
#include <span>
#include <string_view>

#include "core/db/core_config_row.h"
#include "core/tools/json_text_member.h"

namespace tovik {

// Nothing when the text is not in the form the compact writer writes (white space, other
// escapes, fractions, a repeated key), has more members than an outbound has (a few dozen) or
// holds a member this path leaves to the documents ("name", a tag that is not text): the caller
// then reads it as a document.
std::optional<CoreConfigCompanion> shareOutboundRowFromText(std::string_view outbound);

// The same row from the members of an outbound read before in the compact writer's form (each key
// once, in order), without reading its text again; nothing when they are more than an outbound
// has (a few dozen).
std::optional<CoreConfigCompanion> shareOutboundRowFromMembers(std::string_view outbound,
                                                               std::span<const JsonTextMember> members);

}  // namespace tovik
