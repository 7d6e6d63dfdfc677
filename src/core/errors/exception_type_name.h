#pragma once

// The type of a failure, for log lines that must not carry its text (texts can hold addresses,
// keys or server details).

#include <string>

namespace tovik {

// The readable type name of the exception being handled in the current catch block, or
// "unknown" outside one.
std::string handledExceptionTypeName();

}  // namespace tovik
