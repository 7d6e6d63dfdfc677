#include "json_input.h"

#include "core_error.h"
#include "json_nesting_scan.h"
#include "json_tree_builder.h"

namespace tovik::corelib {

Json parseInputJson(std::string_view text, const std::string& what) {
  // Depth is checked in a pass of its own, so the parser runs without a callback: with one, it
  // revisits the enclosing list after every member, and a long list of small objects takes
  // quadratic time.
  if (findJsonNestingBeyond(text, kMaxJsonDepth) != std::string_view::npos) {
    throw CoreError(what + ": nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  try {
    return JsonTreeBuilder::parse(text);
  } catch (const Json::parse_error& error) {
    throw CoreError(what + ": syntax error at byte " + std::to_string(error.byte));
  } catch (const Json::out_of_range&) {
    // A number beyond the range of a double (1e400).
    throw CoreError(what + ": number out of range");
  }
}

std::string compactJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace tovik::corelib
