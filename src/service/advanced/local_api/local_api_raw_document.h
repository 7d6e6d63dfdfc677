#pragma once

// A raw configuration as the local API hands it on: the raw editor's normalised object, which
// always carries a non-empty "name" (from the document, or the request's name replacing it).

#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

// Fails with the raw editor's JsonDiagnostic for a syntax error, a root that is not an object
// or a missing name.
Json normalizedRawDocument(const std::string& text, const std::optional<std::string>& name);

}  // namespace tovik
