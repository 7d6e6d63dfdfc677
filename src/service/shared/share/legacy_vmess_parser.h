#pragma once

// The old vmess share link: "vmess://" and the Base64 of a JSON object. Every transport,
// header, mode, TLS mode and fingerprint outside the supported lists is refused with a
// message, so nothing of the link is silently dropped.

#include <optional>
#include <string>
#include <string_view>

#include "core/tools/json.h"

namespace tovik {

class LegacyVmessParser {
 public:
  // The vmess outbound of the link; FormatError with a fixed message otherwise.
  static Json parse(std::string_view link);

  // The outbound of parse(link) as writeJsonCompact writes it, made without documents, for the
  // links providers serve (a flat object of texts and whole numbers; TCP without a header,
  // WebSocket, gRPC, HTTPUpgrade or XHTTP; TLS without certificate checks). Nothing for any other
  // link, also a faulty one: parse reads it then, and tells what fails.
  static std::optional<std::string> compactText(std::string_view link);
};

}  // namespace tovik
