/*
 * Compares JSON paths with a small pattern notation and derives new paths from existing ones. A
 * pattern is parsed on every call into keys and index wildcards, then checked element by element:
 * over the full length in matches, against the tail in endsWith. Trimming and appending return new
 * paths, so the caller's path stays as it was.
 */
#include "service/shared/json_editing/json_path_pattern.h"

#include <vector>

namespace tovik::json_paths {

namespace {

// A pattern element: a key, or the index wildcard (an empty optional).
struct PatternElement {
  bool anyIndex = false;
  std::string_view key;
};

// The keys are views into the pattern text, so the elements must not outlive it.
// "outbounds[*].tag" gives the key outbounds, a wildcard and the key tag; dots only separate.
std::vector<PatternElement> parsePattern(std::string_view pattern) {
  std::vector<PatternElement> elements;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '.') {
      ++i;
      continue;
    }
    if (pattern.substr(i, 3) == "[*]") {
      elements.push_back({true, {}});
      i += 3;
      continue;
    }
    std::size_t j = i;
    while (j < pattern.size() && pattern[j] != '.' && pattern[j] != '[') ++j;
    elements.push_back({false, pattern.substr(i, j - i)});
    i = j;
  }
  return elements;
}

// A wildcard refuses a key, and a key element refuses an index even when their texts look alike.
bool elementMatches(const JsonPathSegment& element, const PatternElement& pattern) {
  if (pattern.anyIndex) return std::holds_alternative<std::int64_t>(element);
  const auto* key = std::get_if<std::string>(&element);
  return key && *key == pattern.key;
}

}  // namespace

bool matches(const JsonPath& path, std::string_view pattern) {
  const auto elements = parsePattern(pattern);
  if (elements.size() != path.size()) return false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!elementMatches(path[i], elements[i])) return false;
  }
  return true;
}

bool endsWith(const JsonPath& path, std::string_view pattern) {
  const auto elements = parsePattern(pattern);
  if (elements.size() > path.size()) return false;
  // The length check above keeps this unsigned subtraction from wrapping. A path of six elements
  // and "resolvers[*]", which has two, give offset 4.
  const std::size_t offset = path.size() - elements.size();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!elementMatches(path[offset + i], elements[i])) return false;
  }
  return true;
}

JsonPath dropLast(const JsonPath& path, std::size_t count) {
  if (count >= path.size()) return {};
  return JsonPath(path.begin(), path.end() - static_cast<std::ptrdiff_t>(count));
}

// The pointer refers into the path, so it is valid only while the path lives unchanged.
const std::string* lastKey(const JsonPath& path) {
  if (path.empty()) return nullptr;
  return std::get_if<std::string>(&path.back());
}

bool lastIs(const JsonPath& path, std::string_view key) {
  const std::string* last = lastKey(path);
  return last && *last == key;
}

JsonPath child(const JsonPath& path, std::string key) {
  JsonPath result = path;
  result.emplace_back(std::move(key));
  return result;
}

JsonPath child(const JsonPath& path, std::int64_t index) {
  JsonPath result = path;
  result.emplace_back(index);
  return result;
}

bool contains(const JsonPath& path, std::string_view key) {
  for (const auto& element : path) {
    const auto* k = std::get_if<std::string>(&element);
    if (k && *k == key) return true;
  }
  return false;
}

bool beginsWith(const JsonPath& path, std::string_view key) {
  if (path.empty()) return false;
  const auto* k = std::get_if<std::string>(&path.front());
  return k && *k == key;
}

std::string pathKey(const JsonPath& path) {
  // Keys are written as JSON strings and indexes as numbers, so no two paths share a text.
  std::string text;
  for (const auto& element : path) {
    if (const auto* k = std::get_if<std::string>(&element)) {
      text += '"';
      for (char c : *k) {
        // Without the escape, the single key a","b would give the same text as the two keys a and
        // b.
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
      text += "\",";
    } else {
      text += std::to_string(std::get<std::int64_t>(element)) + ",";
    }
  }
  return text;
}

}  // namespace tovik::json_paths
