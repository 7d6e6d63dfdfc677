#pragma once

// A tolerant lexer for JSON that is still being typed: it never fails, records where every
// token starts and ends (UTF-16 offsets, end exclusive), and never lets an unterminated string
// swallow the following lines.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

enum class JsonTokenKind : std::uint8_t { comma, colon, arrayStart, arrayEnd, objectStart, objectEnd, string, literal };

// One token of a whole-text scan: where it lies and what it is. A string's value is not kept
// here; the list decodes it when asked, so a scan of a large document allocates nothing per
// token.
struct JsonToken {
  qsizetype start = 0;
  qsizetype end = 0;
  JsonTokenKind kind = JsonTokenKind::literal;
  // False only for a string whose closing quote was not found on its line.
  bool complete = true;
  // A string whose content holds no backslash and no control character (its value as it stands).
  bool plain = false;
};

// The tokens of one text, with the text they were cut from (shared, not copied).
class JsonTokenList {
 public:
  JsonTokenList() = default;
  explicit JsonTokenList(const QString& text);

  const QString& text() const { return text_; }
  std::size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  const JsonToken& operator[](std::size_t index) const { return tokens_[index]; }
  std::vector<JsonToken>::const_iterator begin() const { return tokens_.begin(); }
  std::vector<JsonToken>::const_iterator end() const { return tokens_.end(); }

  // The decoded content of a string token; nothing for other kinds and for a string whose text
  // does not decode (an unterminated string decodes as if its closing quote followed).
  std::optional<QString> value(std::size_t index) const;

 private:
  QString text_;
  std::vector<JsonToken> tokens_;
};

JsonTokenList scanJsonTokens(const QString& text);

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
