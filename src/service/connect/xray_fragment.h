#pragma once

// The TLS-hello fragment outbound: a freedom outbound tagged "fragment" that entry servers
// dial through when a configuration carries one.

#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct XrayFragment {
  static bool matches(const Json& outbound);
  // Deep copies of the entries, each dialling through "fragment" when one of the other
  // outbounds is the fragment outbound.
  static std::vector<Json> connectEntries(const std::vector<Json>& entries, const std::vector<Json>& others);
  static Json defaultOutbound();
};

}  // namespace tovik
