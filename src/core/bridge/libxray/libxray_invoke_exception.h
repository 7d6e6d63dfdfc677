#pragma once

// The failure of a core-library operation whose reply said no: it carries the core's error text
// (or the fixed text chosen by the operation).

#include <stdexcept>
#include <string>

namespace tovik {

class LibXrayInvokeException : public std::runtime_error {
 public:
  explicit LibXrayInvokeException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

}  // namespace tovik
