#include "json_input.h"

#include "core_error.h"

namespace tovik::corelib {

namespace {

struct DepthExceeded {};

}  // namespace

Json parseInputJson(std::string_view text, const std::string& what) {
  Json::parser_callback_t guard = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      throw DepthExceeded{};
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), guard);
  } catch (const DepthExceeded&) {
    throw CoreError(what + ": nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  } catch (const Json::parse_error& error) {
    throw CoreError(what + ": syntax error at byte " + std::to_string(error.byte));
  } catch (const Json::out_of_range&) {
    // A number beyond the range of a double (1e400).
    throw CoreError(what + ": number out of range");
  }
}

std::string compactJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tovik::corelib
