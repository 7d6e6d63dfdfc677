#include "core/bridge/libxray/libxray_invoke_response_parser.h"

namespace tovik {

namespace {

// A reply that is no readable response object.
LibXrayInvokeResponse invalid() { return LibXrayInvokeResponse{false, std::nullopt, kInvalidLibXrayResponse}; }

}  // namespace

LibXrayInvokeResponse LibXrayInvokeResponseParser::parse(std::string_view text) noexcept {
  try {
    // The reply comes from outside the application: parse with the nesting limit.
    Json value = parseJson(text);
    if (!value.is_object()) return invalid();
    // The data of a large reply (thousands of outbounds) is moved into the record, not copied:
    // it is read without it, and handed over once the rest has been read.
    std::optional<Json> data;
    const auto member = value.find("data");
    if (member != value.end() && member->is_object()) {
      data = std::move(*member);
      value.erase(member);
    }
    LibXrayInvokeResponse response = LibXrayInvokeResponse::fromJson(value);
    if (data) response.data = std::move(data);
    return response;
  } catch (...) {
    return invalid();
  }
  return invalid();
}

}  // namespace tovik
