#pragma once

// The rules a routing-data reference of a shared routing document must follow: a canonical
// custom file name and an HTTPS address.

#include <string>

namespace tovik::geodata_reference {

// Trimmed, one trailing ".dat" (any case) replaced by ".dat"; fails with the FormatError
// "Invalid custom Geodata filename" for names that are not a plain, safe file name.
std::string canonicalFileName(const std::string& text);

// The name when it is already canonical; else the same FormatError.
std::string referenceFileName(const std::string& file);

// Fails with the FormatError "An HTTPS Geodata URL is required" unless the text is an https
// URL with a host, without user information, fragment or white space.
void checkHttpsUrl(const std::string& text);

}  // namespace tovik::geodata_reference
