#pragma once

// The check shared by custom latency-probe URLs and the balancer's probe URL.

#include <string_view>

namespace tovik {

struct PingUrl {
  // True when the text parses as a URI with a non-empty host and the scheme http or https
  // (in any case).
  static bool isValidCustomUrl(std::string_view text);
};

}  // namespace tovik
