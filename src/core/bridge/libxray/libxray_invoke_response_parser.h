#pragma once

// Turns the core library's reply text into a reply record. Never fails: anything that is not a
// well-formed reply object becomes an unsuccessful reply with the error kInvalidLibXrayResponse.

#include <string_view>

#include "core/bridge/libxray/libxray_invoke_response.h"

namespace tovik {

inline constexpr const char* kInvalidLibXrayResponse = "invalid libXray response";

class LibXrayInvokeResponseParser {
 public:
  static LibXrayInvokeResponse parse(std::string_view text) noexcept;
};

}  // namespace tovik
