/*
 * Translates failures to their codes and back through one table, from which the exception also
 * takes the end of its message.
 */
#include "service/connect/resolver/connection_resolution_exception.h"

#include <array>
#include <utility>

namespace tovik {
namespace {

using F = ConnectionResolutionFailure;

// A new enumerator needs a row here and a larger size. Without a row its name is empty, the
// message ends after the colon, and the reverse lookup cannot find it.
constexpr std::array<std::pair<F, std::string_view>, 7> kNames{{
    {F::selectionUnavailable, "selectionUnavailable"},
    {F::insufficientCandidates, "insufficientCandidates"},
    {F::finalExitUnavailable, "finalExitUnavailable"},
    {F::selfReference, "selfReference"},
    {F::invalidSettings, "invalidSettings"},
    {F::readFailed, "readFailed"},
    {F::cancelled, "cancelled"},
}};

}  // namespace

std::string_view connectionResolutionFailureName(ConnectionResolutionFailure failure) {
  for (const auto& [value, name] : kNames) {
    if (value == failure) return name;
  }
  return {};
}

std::optional<ConnectionResolutionFailure> connectionResolutionFailureFromName(std::string_view name) {
  for (const auto& [value, text] : kNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// The message is built once and kept as a member, because what() is noexcept and returns a pointer
// that must stay valid as long as the exception.
ConnectionResolutionException::ConnectionResolutionException(ConnectionResolutionFailure failure, std::int64_t required,
                                                             std::int64_t available)
    : failure_(failure),
      required_(required),
      available_(available),
      text_("Connection resolution failed: " + std::string(connectionResolutionFailureName(failure))) {}

}  // namespace tovik
