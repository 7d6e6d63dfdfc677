#pragma once

// Transport and security parameters of a share link's query, in both directions:
// "type", "security" and their companions become an outbound's "streamSettings", and back.

#include "json_input.h"
#include "json_writer.h"
#include "link_uri.h"

#include <string>
#include <utility>
#include <vector>

namespace tovik::corelib {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Builds "streamSettings" from the link's query. defaultSecurity applies when the link has
// no "security" parameter. Fails with CoreError on an unsupported transport or security.
Json streamSettingsFromLink(const LinkUri& uri, const std::string& defaultSecurity = "none");
// The same, written as the next value of w.
void writeStreamSettings(JsonWriter& w, const LinkUri& uri, const std::string& defaultSecurity = "none");

// Appends the query parameters that describe streamSettings (absent or null: plain TCP).
// Fails with CoreError on a transport or security that has no link form.
void appendStreamParams(const Json& streamSettings, QueryPairs& out);

// Text of a JSON member when it is a string, else the fallback.
std::string stringMember(const Json& object, const char* key, const std::string& fallback = {});

}  // namespace tovik::corelib
