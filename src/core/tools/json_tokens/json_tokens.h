#pragma once

// A tolerant lexer for JSON that is still being typed: it never fails, records where every
// token starts and ends (UTF-16 offsets, end exclusive), and never lets an unterminated string
// swallow the following lines.

#include <QString>
#include <QStringView>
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

// Where one token lies, as the lexer cuts it, without its decoded value. Keeping the cutting in
// one place lets an index that rescans only part of a text agree with a full scan.
struct JsonTokenBounds {
  JsonTokenKind kind;
  qsizetype start = 0;
  qsizetype end = 0;
  bool complete = true;
  // A string whose content holds no backslash and no control character: that content is its
  // value as it stands, so it needs no decoding.
  bool plain = false;
};

// Skips white space from `from` and cuts the next token; nothing when only white space is left.
std::optional<JsonTokenBounds> readJsonToken(QStringView text, qsizetype from);

// The decoded value of a string token cut from `text`; nothing when it does not decode.
std::optional<QString> jsonStringTokenValue(QStringView text, const JsonTokenBounds& bounds);

}  // namespace tovik
