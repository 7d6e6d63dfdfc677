#pragma once

// Strict decoding of one JSON string literal (quotes included) held as UTF-16 text.

#include <QString>
#include <QStringView>
#include <optional>

namespace tovik {

// The decoded content of `literal`, which must be a complete JSON string: an opening quote,
// content without raw control characters, only the escapes JSON defines, and a closing quote
// as its last code unit. Nothing when the text is not such a string. Escaped lone surrogates
// are kept as they are, as JSON decoders do.
std::optional<QString> decodeJsonStringLiteral(QStringView literal);

// Decodes the string that starts at `start` (an opening quote) and reports where it ended
// (just after the closing quote) or where it failed. Shared by the literal decoder and the
// syntax check so both apply exactly the same rules.
struct JsonStringScan {
  bool ok = false;
  qsizetype end = 0;          // just after the closing quote when ok
  qsizetype errorOffset = 0;  // the offending code unit when not ok
  const char* error = nullptr;
  // The first escape of a surrogate that is not half of a pair ("\ud800" alone), or -1. Such a
  // string cannot be stored as UTF-8, so the strict check refuses what the tolerant reading keeps.
  qsizetype loneSurrogateAt = -1;
};
JsonStringScan scanJsonString(QStringView text, qsizetype start, QString* decoded);

// The JSON string encoding of `value` without its enclosing quotes: quotes, backslashes and
// control characters escaped as a standard JSON encoder does.
QString encodeJsonStringContent(const QString& value);

}  // namespace tovik
