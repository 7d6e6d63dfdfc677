#pragma once

// Why a selection could not be turned into entry servers. The failure's name is the reason
// code that the connection view shows and the failure texts look up.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

enum class ConnectionResolutionFailure {
  selectionUnavailable,
  insufficientCandidates,
  finalExitUnavailable,
  selfReference,
  invalidSettings,
  readFailed,
  cancelled,
};

std::string_view connectionResolutionFailureName(ConnectionResolutionFailure failure);
std::optional<ConnectionResolutionFailure> connectionResolutionFailureFromName(std::string_view name);

class ConnectionResolutionException : public std::exception {
 public:
  // `required`: entry servers the settings require (0 when not known yet); `available`: usable
  // candidates found, given only for insufficientCandidates.
  explicit ConnectionResolutionException(ConnectionResolutionFailure failure, std::int64_t required = 0,
                                         std::int64_t available = 0);

  ConnectionResolutionFailure failure() const { return failure_; }
  std::int64_t required() const { return required_; }
  std::int64_t available() const { return available_; }

  // "Connection resolution failed: " and the failure's name.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ConnectionResolutionFailure failure_;
  std::int64_t required_;
  std::int64_t available_;
  std::string text_;
};

}  // namespace tovik
