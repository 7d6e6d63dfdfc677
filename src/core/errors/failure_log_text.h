#pragma once

// What a log line says about a failure: its detail text, the JSON path of a document fault and
// the path of a file fault, with the access tokens of addresses shown as "[redacted]". A line
// without them ("failed (JsonDiagnostic)") leaves nobody able to tell what broke or where.

#include <QString>
#include <exception>

namespace tovik {

// "<details>", followed by " (path: <member path>)" for a JSON document fault. Never throws.
QString failureLogText(const std::exception_ptr& error) noexcept;

}  // namespace tovik
