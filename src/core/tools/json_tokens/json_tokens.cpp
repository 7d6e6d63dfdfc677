#include "core/tools/json_tokens/json_tokens.h"

#include "core/tools/json_tokens/json_string_literal.h"

namespace tovik {

namespace {

bool isWhitespace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool endsLiteral(char16_t c) {
  switch (c) {
    case ' ': case '\t': case '\r': case '\n':
    case '{': case '}': case '[': case ']': case ':': case ',': case '"':
      return true;
    default:
      return false;
  }
}

JsonToken scanString(const QString& text, qsizetype i) {
  const qsizetype n = text.size();
  qsizetype j = i + 1;
  qsizetype end = n;
  bool complete = false;
  while (true) {
    if (j >= n) break;
    const char16_t c = text[j].unicode();
    if (c == '\n' || c == '\r') {
      end = j;
      break;
    }
    if (c == '"') {
      end = j + 1;
      complete = true;
      break;
    }
    if (c == '\\') {
      if (j + 1 >= n) {
        j += 1;
        continue;
      }
      const char16_t next = text[j + 1].unicode();
      if (next == '\n' || next == '\r') {
        end = j + 1;
        break;
      }
      j += 2;
      continue;
    }
    ++j;
  }
  JsonToken token{JsonTokenKind::string, i, end, std::nullopt, complete};
  const QStringView body = QStringView(text).mid(i, end - i);
  token.value = complete ? decodeJsonStringLiteral(body) : decodeJsonStringLiteral(body.toString() + u'"');
  return token;
}

}  // namespace

std::vector<JsonToken> scanJsonTokens(const QString& text) {
  std::vector<JsonToken> tokens;
  const qsizetype n = text.size();
  // Typical configuration text holds about one token per eight code units; reserving that
  // spares the repeated growth of a large token list.
  tokens.reserve(static_cast<std::size_t>(n / 8));
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = text[i].unicode();
    if (isWhitespace(c)) {
      ++i;
      continue;
    }
    JsonTokenKind punctuation;
    bool isPunctuation = true;
    switch (c) {
      case ',': punctuation = JsonTokenKind::comma; break;
      case ':': punctuation = JsonTokenKind::colon; break;
      case '[': punctuation = JsonTokenKind::arrayStart; break;
      case ']': punctuation = JsonTokenKind::arrayEnd; break;
      case '{': punctuation = JsonTokenKind::objectStart; break;
      case '}': punctuation = JsonTokenKind::objectEnd; break;
      default: isPunctuation = false; punctuation = JsonTokenKind::literal;
    }
    if (isPunctuation) {
      tokens.push_back({punctuation, i, i + 1, std::nullopt, true});
      ++i;
      continue;
    }
    if (c == '"') {
      tokens.push_back(scanString(text, i));
      i = tokens.back().end;
      continue;
    }
    qsizetype j = i + 1;
    while (j < n && !endsLiteral(text[j].unicode())) ++j;
    tokens.push_back({JsonTokenKind::literal, i, j, std::nullopt, true});
    i = j;
  }
  return tokens;
}

}  // namespace tovik
