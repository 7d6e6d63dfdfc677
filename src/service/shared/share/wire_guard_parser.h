#pragma once

// The three written forms of a WireGuard server (an INI configuration, a "wireguard://" or
// "wg://" link, an Xray WireGuard outbound in JSON) read into one checked Xray outbound. Every
// key, address, endpoint and number is validated first; AmneziaWG parameters are refused.

#include <string>
#include <string_view>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

class WireGuardParser {
 public:
  // A line "[Interface]" in any letter case, optionally followed by a comment.
  static bool isConfiguration(std::string_view text);
  static bool isLink(std::string_view text);

  static Json parseConfiguration(std::string_view text);
  static Json parseLink(std::string_view link);
  // A checked, normalised copy; the caller's object is not changed.
  static Json parseOutbound(const Json& outbound);

  // Shared checks, each failing with its own fixed message.
  static std::string key(std::string_view text);
  static std::string endpoint(std::string_view text);
  static std::vector<std::string> addresses(std::string_view text, bool requirePrefix = false);
  static long long integer(std::string_view text, long long min, long long max);
  static std::vector<int> reserved(std::string_view text);
};

}  // namespace tovik
