#pragma once

// JSON paths of the custom routing documents and their labels in messages: keys as ".key",
// indexes as "[i]", the first character dropped ("dns.servers[0]"); the root is "template".

#include <cstdint>
#include <string>

#include "core/errors/errors.h"
#include "core/tools/json.h"

namespace tovik::routing_path {

std::string label(const JsonPath& path);

JsonPath child(const JsonPath& path, const std::string& key);
JsonPath child(const JsonPath& path, std::int64_t index);

[[noreturn]] void fail(const std::string& message, const JsonPath& path);

// The number of Unicode code points of a UTF-8 text.
std::size_t codePoints(const std::string& text);

}  // namespace tovik::routing_path
