#pragma once

// One log line for a failure that is handled by going on without it: what was attempted, what
// failed with its message and path (addresses redacted, see failure_log_text.h) and its type.
// Call it inside the catch block.

namespace tovik {

// Logs "<operation> failed: <details> (<type>)" as a warning.
void logHandledFailure(const char* operation);

}  // namespace tovik
