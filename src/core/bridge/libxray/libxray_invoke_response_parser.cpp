#include "core/bridge/libxray/libxray_invoke_response_parser.h"

namespace tovik {

LibXrayInvokeResponse LibXrayInvokeResponseParser::parse(std::string_view text) noexcept {
  try {
    // The reply comes from outside the application: parse with the nesting limit.
    const Json value = parseJson(text);
    if (value.is_object()) return LibXrayInvokeResponse::fromJson(value);
  } catch (...) {
  }
  return LibXrayInvokeResponse{false, std::nullopt, kInvalidLibXrayResponse};
}

}  // namespace tovik
