#include "core/tools/json.h"

#include "core/errors/errors.h"
#include "core/tools/json_depth/json_nesting_scan.h"

namespace tovik {

std::string writeJsonIndented(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string writeJsonCompact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json parseJson(std::string_view text, int maxDepth) {
  // Depth is checked by a pass of its own before parsing: a document too deep for any later
  // recursive walk is refused without building its tree, and the parser runs without a callback,
  // whose per-event bookkeeping costs time in proportion to the enclosing list.
  if (const std::size_t at = findJsonNestingBeyond(text, maxDepth); at != std::string_view::npos) {
    throw FormatError("JSON nesting is deeper than " + std::to_string(maxDepth) + " levels",
                      static_cast<std::int64_t>(at));
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    throw FormatError("Invalid JSON: " + std::string(e.what()), static_cast<std::int64_t>(e.byte) - 1);
  } catch (const Json::out_of_range& e) {
    // A number too large for a double (1e400) is a malformed document like any other.
    throw FormatError("Invalid JSON: " + std::string(e.what()));
  }
}

Json parseJsonObject(std::string_view text, const std::string& message, int maxDepth) {
  Json value = parseJson(text, maxDepth);
  if (!value.is_object()) throw FormatError(message);
  return value;
}

}  // namespace tovik
