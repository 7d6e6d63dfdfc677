#pragma once

// The full text form of an error as a failed VPN command carries it (and the connection engine
// shows it as the failure's detail): "Bad state: " for state errors, "FormatException: " for
// format errors, the description with the path for file-system errors.

#include <exception>
#include <string>

namespace tovik {

std::string nativeErrorText(const std::exception_ptr& error);

}  // namespace tovik
