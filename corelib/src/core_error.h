#pragma once

// The one failure type inside the core library. Its message is what the caller sees as the
// reply's `error` text, so it must be a complete, user-readable sentence fragment.

#include <stdexcept>
#include <string>

namespace tovik::corelib {

class CoreError : public std::runtime_error {
 public:
  explicit CoreError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tovik::corelib
