#pragma once

// JSON paths of the custom routing documents and their labels in messages: keys as ".key",
// indexes as "[i]", the first character dropped ("dns.servers[0]"); the root is "template".

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <string>

#include "core/errors/errors.h"
#include "core/tools/json.h"

namespace tovik::routing_path {

std::string label(const JsonPath& path);

JsonPath child(const JsonPath& path, const std::string& key);
JsonPath child(const JsonPath& path, std::int64_t index);

[[noreturn]] void fail(const std::string& message, const JsonPath& path);

// Fails with "<label> must be an object" unless the value is an object.
void requireObject(const Json& value, const JsonPath& path);

// Fails at the first member whose key is not allowed, with the message prefix followed by the
// member's label ("Unsupported field: dns.hosts").
void requireAllowedKeys(const Json& object, const JsonPath& path, std::initializer_list<std::string_view> allowed,
                        const std::string& messagePrefix);

// The number of Unicode code points of a UTF-8 text.
std::size_t codePoints(const std::string& text);

}  // namespace tovik::routing_path
