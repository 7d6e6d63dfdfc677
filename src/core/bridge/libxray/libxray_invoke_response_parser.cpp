#include "core/bridge/libxray/libxray_invoke_response_parser.h"

namespace tovik {

namespace {

// A reply that is no readable response object.
LibXrayInvokeResponse invalid() { return LibXrayInvokeResponse{false, std::nullopt, kInvalidLibXrayResponse}; }

}  // namespace

LibXrayInvokeResponse LibXrayInvokeResponseParser::parse(std::string_view text) noexcept {
  try {
    // The reply comes from outside the application: parse with the nesting limit.
    const Json value = parseJson(text);
    if (value.is_object()) return LibXrayInvokeResponse::fromJson(value);
  } catch (...) {
    return invalid();
  }
  return invalid();
}

}  // namespace tovik
