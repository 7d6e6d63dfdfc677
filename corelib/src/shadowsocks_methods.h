/*
 * Holds the fixed list of accepted cipher names and a linear lookup in it, which the share link
 * parser consults before it writes an outbound.
 */
#pragma once

// The Shadowsocks ciphers the core accepts: share links naming another are refused, and so is a
// configuration that names one.

#include <algorithm>
#include <array>
#include <string_view>

namespace tovik::corelib {

// The size must match the number of names: a larger one would leave empty views at the end, and
// isShadowsocksMethod would then accept an empty name.
inline constexpr std::array<std::string_view, 11> kShadowsocksMethods = {"aes-128-gcm",
                                                                         "aes-256-gcm",
                                                                         "chacha20-poly1305",
                                                                         "chacha20-ietf-poly1305",
                                                                         "xchacha20-poly1305",
                                                                         "xchacha20-ietf-poly1305",
                                                                         "none",
                                                                         "plain",
                                                                         "2022-blake3-aes-128-gcm",
                                                                         "2022-blake3-aes-256-gcm",
                                                                         "2022-blake3-chacha20-poly1305"};

// The comparison is exact and case-sensitive, so callers lower the name first, as parseShadowsocks
// does: "AES-128-GCM" itself is not found.
inline bool isShadowsocksMethod(std::string_view method) {
  return std::find(kShadowsocksMethods.begin(), kShadowsocksMethods.end(), method) != kShadowsocksMethods.end();
}

}  // namespace tovik::corelib
