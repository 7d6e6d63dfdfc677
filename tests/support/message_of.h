#pragma once

// The text of the failure an action ends with, for tests that compare it with the system's own.

#include <exception>
#include <functional>
#include <string>

namespace tovik::test {

inline std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace tovik::test
