#pragma once

// The strict JSON syntax check: accepts exactly the texts the strict reader (parseJson) accepts,
// so a document the editor shows as valid is one that saving takes, and reports the first fault
// with its UTF-16 offset. Iterative, so nesting depth costs no stack.

#include <QString>
#include <optional>

#include "core/errors/errors.h"

namespace tovik {

// Nothing for valid JSON; otherwise a diagnostic with a message and the fault's offset.
std::optional<JsonDiagnostic> checkJsonSyntax(const QString& text);

}  // namespace tovik
