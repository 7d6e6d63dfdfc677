#include "core/tools/json.h"

#include "core/errors/errors.h"

namespace tovik {

std::string writeJsonIndented(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string writeJsonCompact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parseJson(std::string_view text, int maxDepth) {
  // The parser callback sees every container start, so a hostile document is refused before
  // its depth can exhaust the stack of any later recursive walk.
  auto callback = [maxDepth](int level, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && level + 1 > maxDepth) {
      throw FormatError("JSON nesting is deeper than " + std::to_string(maxDepth) + " levels");
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback);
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
