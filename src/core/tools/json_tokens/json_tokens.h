#pragma once

// A tolerant lexer for JSON that is still being typed: it never fails, records where every
// token starts and ends (UTF-16 offsets, end exclusive), and never lets an unterminated string
// swallow the following lines.

#include <QString>
#include <optional>
#include <vector>

namespace tovik {

enum class JsonTokenKind { comma, colon, arrayStart, arrayEnd, objectStart, objectEnd, string, literal };

struct JsonToken {
  JsonTokenKind kind;
  qsizetype start = 0;
  qsizetype end = 0;
  // The decoded content of a string token; nothing for other kinds and for a string whose
  // text does not decode.
  std::optional<QString> value;
  // False only for a string whose closing quote was not found on its line.
  bool complete = true;
};

std::vector<JsonToken> scanJsonTokens(const QString& text);

}  // namespace tovik
