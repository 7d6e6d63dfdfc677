#pragma once

// One log line for a failure that is handled by going on without it: what was attempted and the
// type of what failed. Call it inside the catch block. The text of the failure is left out, as
// texts can hold addresses, keys or server details.

namespace tovik {

// Logs "<operation> failed (<type>)" as a warning.
void logHandledFailure(const char* operation);

}  // namespace tovik
