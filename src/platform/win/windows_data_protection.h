#pragma once

// Per-user data protection: bytes that only the same Windows user can turn back into clear
// bytes. The application's secret protector on Windows wraps these two calls.

#include <optional>
#include <string>

namespace tovik::win {

// Throws a state error naming the failed call.
std::string protectForCurrentUser(const std::string& clear);
// Nothing when the bytes cannot be unprotected (another user, damaged data).
std::optional<std::string> unprotectForCurrentUser(const std::string& protectedBytes);

}  // namespace tovik::win
