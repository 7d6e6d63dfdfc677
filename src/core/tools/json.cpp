#include "core/tools/json.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/tools/json_depth/json_nesting_scan.h"
#include "core/tools/json_depth/json_tree_builder.h"

namespace tovik {

std::string writeJsonIndented(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string writeJsonCompact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

JsonSyntaxError jsonSyntaxErrorAt(std::string_view text, std::size_t byte) {
  const std::size_t at = std::min(byte, text.size());
  int line = 1;
  int column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return JsonSyntaxError(static_cast<std::int64_t>(at), line, column);
}

Json parseJson(std::string_view text, int maxDepth) {
  // The parser takes a NUL byte for the end of its input and would accept a valid document with
  // anything behind one. No JSON text holds a raw NUL (inside strings it must be escaped).
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    throw FormatError("Invalid JSON: unexpected NUL byte", static_cast<std::int64_t>(nul));
  }
  // Depth is checked by a pass of its own before parsing: a document too deep for any later
  // recursive walk is refused without building its tree, and the parser runs without a callback,
  // whose per-event bookkeeping costs time in proportion to the enclosing list.
  if (const std::size_t at = findJsonNestingBeyond(text, maxDepth); at != std::string_view::npos) {
    throw FormatError("JSON nesting is deeper than " + std::to_string(maxDepth) + " levels",
                      static_cast<std::int64_t>(at));
  }
  try {
    return JsonTreeBuilder::parse(text);
  } catch (const Json::parse_error& e) {
    // e.byte counts the characters read, the offending one included.
    throw jsonSyntaxErrorAt(text, e.byte > 0 ? e.byte - 1 : 0);
  } catch (const Json::out_of_range&) {
    // A number too large for a double (1e400) is a malformed document like any other.
    throw FormatError("Invalid JSON: a number is out of range");
  }
}

Json parseJsonObject(std::string_view text, const std::string& message, int maxDepth) {
  Json value = parseJson(text, maxDepth);
  if (!value.is_object()) throw FormatError(message);
  return value;
}

}  // namespace tovik
