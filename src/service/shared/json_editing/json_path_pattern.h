#pragma once

// JSON paths of the editing tools and the pattern notation used by the catalogues: keys joined
// by dots, "[*]" for any array index, the empty text for the root
// ("outbounds[*].streamSettings").

#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace tovik::json_paths {

// True when the path has the pattern's length and every element matches ("*" matches an
// array index only).
bool matches(const JsonPath& path, std::string_view pattern);

// True when the path's last elements match the pattern.
bool endsWith(const JsonPath& path, std::string_view pattern);

// The path without its last `count` elements (the root when it is shorter).
JsonPath dropLast(const JsonPath& path, std::size_t count = 1);

// The last element when it is the given key.
bool lastIs(const JsonPath& path, std::string_view key);
// The last element when it is a key, else nothing.
const std::string* lastKey(const JsonPath& path);

// A path appended with one element.
JsonPath child(const JsonPath& path, std::string key);
JsonPath child(const JsonPath& path, std::int64_t index);

bool contains(const JsonPath& path, std::string_view key);
bool beginsWith(const JsonPath& path, std::string_view key);

// A stable text form of a path, used as a map key.
std::string pathKey(const JsonPath& path);

}  // namespace tovik::json_paths
