/*
 * Builds paths into a JSON document, prints them for messages and throws diagnostics that carry
 * them. The checks stop at the first violation.
 */
#include "service/connect/routing/custom/json_path_label.h"

namespace tovik::routing_path {

std::string label(const JsonPath& path) {
  // The root is handled first because substr(1) below would throw on an empty text.
  if (path.empty()) return "template";
  std::string text;
  for (const auto& segment : path) {
    if (const auto* key = std::get_if<std::string>(&segment)) {
      text += "." + *key;
    } else {
      text += "[" + std::to_string(std::get<std::int64_t>(segment)) + "]";
    }
  }
  return text.substr(1);
}

// Works on a copy, so a caller can derive several children from the same parent path.
JsonPath child(const JsonPath& path, const std::string& key) {
  JsonPath result = path;
  result.emplace_back(key);
  return result;
}

JsonPath child(const JsonPath& path, std::int64_t index) {
  JsonPath result = path;
  result.emplace_back(index);
  return result;
}

void fail(const std::string& message, const JsonPath& path) { throw JsonDiagnostic(message, std::nullopt, path); }

std::size_t codePoints(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "é" is C3 A9: C3 counts, A9
    // does not, which gives 1.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

void requireObject(const Json& value, const JsonPath& path) {
  if (!value.is_object()) fail(label(path) + " must be an object", path);
}

void requireAllowedKeys(const Json& object, const JsonPath& path, std::initializer_list<std::string_view> allowed,
                        const std::string& messagePrefix) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const auto name : allowed) known = known || key == name;
    // The diagnostic points at the member itself, not at its object. An unknown key "log" at the
    // root is labelled "template.log".
    if (!known) fail(messagePrefix + label(path) + "." + key, child(path, key));
  }
}

}  // namespace tovik::routing_path
