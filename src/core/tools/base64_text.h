#pragma once

// Base64 (standard alphabet, padded) of bytes, written straight into text: a stored server's
// configuration is kept as such text, and tens of thousands of them are made at once.

#include <QString>
#include <string_view>

namespace tovik {

QString toBase64Text(std::string_view bytes);

}  // namespace tovik
