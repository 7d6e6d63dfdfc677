#pragma once

// The old vmess share link: "vmess://" and the Base64 of a JSON object. Every transport,
// header, mode, TLS mode and fingerprint outside the supported lists is refused with a
// message, so nothing of the link is silently dropped.

#include <string_view>

#include "core/tools/json.h"

namespace tovik {

class LegacyVmessParser {
 public:
  // The vmess outbound of the link; FormatError with a fixed message otherwise.
  static Json parse(std::string_view link);
};

}  // namespace tovik
