#pragma once

// File names directly inside the routing-data folder: one plain name, never a path.

#include <QString>

namespace tovik {

inline constexpr const char* kInvalidRoutingDataFileName = "Invalid routing data filename";

// True when the name is its own base name both under POSIX rules (after the last "/") and under
// Windows rules (after the last "\", "/" or a drive's ":").
bool isOwnBaseName(const QString& name);

// FormatError "Invalid routing data filename" for an empty name, "." or "..", a name that is
// not its own base name, or one with a backslash, slash, colon or control character.
void checkFlatFileName(const QString& name);

}  // namespace tovik
