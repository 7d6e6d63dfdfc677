#pragma once

// Turning any error into its technical detail line and its failure category. These never
// throw: they are the last stop of error reporting.

#include <exception>
#include <string>

#include "core/errors/app_failure.h"

namespace tovik {

// The technical detail text of an error (possibly empty). A null pointer is "no error".
std::string failureDetails(const std::exception_ptr& error) noexcept;
std::string failureDetails(const FailureCause& cause) noexcept;

// The category of any error: an AppFailure's own, network for HTTP and time-out failures,
// storage for file and SQLite failures, input for format errors, unknown otherwise.
FailureCategory failureCategory(const std::exception_ptr& error) noexcept;

// Whether the failure, or the failure an AppFailure carries, is a write that found the disk full
// (a file write or SQLite's "database or disk is full"). Its details then say so without the path:
// the user can mend it, and a path inside the application's folders means nothing to them.
bool isDiskFull(const std::exception_ptr& error) noexcept;

// Runs f with the currently handled exception, convenient inside catch (...) blocks.
inline std::string currentFailureDetails() noexcept { return failureDetails(std::current_exception()); }

}  // namespace tovik
