#pragma once

// The JSON envelope of the core library: {"apiVersion": 3, "method": ..., "payload": {...}}
// in, {"success": ..., "data": {...}, "error": "..."} out.

#include <string>
#include <string_view>

namespace tovik::corelib {

inline constexpr int kApiVersion = 3;
inline constexpr std::size_t kMaxEnvelopeBytes = 16u * 1024u * 1024u;
inline constexpr const char* kCoreVersion = "Tovik core 1.0.0 (stand-in)";

// Answers one request. Never throws: every failure becomes a reply with success false.
std::string invoke(std::string_view request) noexcept;
// The same reply as NUL-terminated text in memory the caller frees with std::free (the C
// interface's form, written there directly: replies run to megabytes). Null when memory runs out.
char* invokeAsCText(std::string_view request) noexcept;

}  // namespace tovik::corelib
