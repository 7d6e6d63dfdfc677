#pragma once

// The application's own exception for expected failures: a category, a short machine code and
// an optional cause (another error, or a plain English text).

#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace tovik {

enum class FailureCategory {
  input,
  network,
  storage,
  permission,
  configuration,
  runtime,
  conflict,
  unknown,
};

// The underlying reason of a failure: nothing, a plain text, or another error.
class FailureCause {
 public:
  FailureCause() = default;
  FailureCause(std::string text) : value_(std::move(text)) {}           // NOLINT: implicit by design
  FailureCause(const char* text) : value_(std::string(text)) {}         // NOLINT
  FailureCause(std::exception_ptr error) : value_(std::move(error)) {}  // NOLINT

  bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  const std::string* text() const { return std::get_if<std::string>(&value_); }
  const std::exception_ptr* error() const { return std::get_if<std::exception_ptr>(&value_); }

 private:
  std::variant<std::monostate, std::string, std::exception_ptr> value_;
};

class AppFailure : public std::exception {
 public:
  AppFailure(FailureCategory category, std::string code, FailureCause cause = {})
      : category_(category), code_(std::move(code)), cause_(std::move(cause)) {}

  FailureCategory category() const { return category_; }
  const std::string& code() const { return code_; }
  const FailureCause& cause() const { return cause_; }

  // The code alone when the cause has no details, else the code, ": " and those details.
  std::string toString() const;
  const char* what() const noexcept override;

 private:
  FailureCategory category_;
  std::string code_;
  FailureCause cause_;
  mutable std::string what_;
};

}  // namespace tovik
