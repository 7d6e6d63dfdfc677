/*
 * Cuts text into tokens without judging it, so broken JSON yields tokens too. Reading a token
 * keeps no state between calls: the caller passes the end of the last token as the next start, as
 * the list does until only white space is left. String values are decoded on request, from the
 * bounds and flags recorded when the token was cut.
 */
#include "core/tools/json_tokens/json_tokens.h"

#include "core/tools/json_tokens/json_string_literal.h"

namespace tovik {

namespace {

bool isWhitespace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool endsLiteral(char16_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '{':
    case '}':
    case '[':
    case ']':
    case ':':
    case ',':
    case '"': return true;
    default: return false;
  }
}

JsonTokenBounds cutString(QStringView text, qsizetype i) {
  const qsizetype n = text.size();
  qsizetype j = i + 1;
  qsizetype end = n;
  bool complete = false;
  bool plain = true;
  while (true) {
    if (j >= n) break;
    const char16_t c = text[j].unicode();
    // A raw line break ends an unterminated string and stays outside it, so a missing quote does
    // not swallow the lines below.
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
      plain = false;
      // With a backslash as the last code unit, j reaches n and the token runs to the end of the
      // text, incomplete.
      if (j + 1 >= n) {
        j += 1;
        continue;
      }
      // An escape is passed over as a pair, so \" does not close the string. Before a line break
      // only the backslash belongs to the token.
      const char16_t next = text[j + 1].unicode();
      if (next == '\n' || next == '\r') {
        end = j + 1;
        break;
      }
      j += 2;
      continue;
    }
    // A raw tab, say, stays in the token, but without the plain flag the value goes through the
    // strict decoder, which refuses it.
    if (c < 0x20) plain = false;
    ++j;
  }
  return {JsonTokenKind::string, i, end, complete, plain};
}

}  // namespace

std::optional<JsonTokenBounds> readJsonToken(QStringView text, qsizetype from) {
  const qsizetype n = text.size();
  qsizetype i = from;
  while (i < n && isWhitespace(text[i].unicode())) ++i;
  if (i >= n) return std::nullopt;
  switch (text[i].unicode()) {
    case ',': return JsonTokenBounds{JsonTokenKind::comma, i, i + 1};
    case ':': return JsonTokenBounds{JsonTokenKind::colon, i, i + 1};
    case '[': return JsonTokenBounds{JsonTokenKind::arrayStart, i, i + 1};
    case ']': return JsonTokenBounds{JsonTokenKind::arrayEnd, i, i + 1};
    case '{': return JsonTokenBounds{JsonTokenKind::objectStart, i, i + 1};
    case '}': return JsonTokenBounds{JsonTokenKind::objectEnd, i, i + 1};
    case '"': return cutString(text, i);
    default: break;
  }
  // The first code unit is known to be neither white space nor punctuation, so a literal is never
  // empty and the caller always moves forward.
  qsizetype j = i + 1;
  while (j < n && !endsLiteral(text[j].unicode())) ++j;
  return JsonTokenBounds{JsonTokenKind::literal, i, j};
}

std::optional<QString> jsonStringTokenValue(QStringView text, const JsonTokenBounds& bounds) {
  const QStringView body = text.mid(bounds.start, bounds.end - bounds.start);
  // Plain content is copied without decoding: a complete "ab" loses both quotes, an unterminated
  // one only the first.
  if (bounds.plain) return (bounds.complete ? body.mid(1, body.size() - 2) : body.mid(1)).toString();
  // An unterminated string decodes as if its closing quote followed.
  if (bounds.complete) return decodeJsonStringLiteral(body);
  return decodeJsonStringLiteral(body.toString() + u'"');
}

JsonTokenList::JsonTokenList(const QString& text) : text_(text) {
  // Configuration text holds about one token per six code units; reserving that spares the
  // repeated growth of a large list.
  tokens_.reserve(static_cast<std::size_t>(text.size() / 6));
  qsizetype i = 0;
  while (const auto bounds = readJsonToken(text_, i)) {
    tokens_.push_back({bounds->start, bounds->end, bounds->kind, bounds->complete, bounds->plain});
    i = bounds->end;
  }
}

// The index is not checked here; it must be below the number of tokens.
std::optional<QString> JsonTokenList::value(std::size_t index) const {
  const JsonToken& t = tokens_[index];
  if (t.kind != JsonTokenKind::string) return std::nullopt;
  return jsonStringTokenValue(text_, {t.kind, t.start, t.end, t.complete, t.plain});
}

JsonTokenList scanJsonTokens(const QString& text) { return JsonTokenList(text); }

}  // namespace tovik
