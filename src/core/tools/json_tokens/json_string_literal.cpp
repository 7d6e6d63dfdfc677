/*
 * One loop walks a string literal a code unit at a time and stops just after the closing quote or
 * at the first fault. The literal decoder is that same loop with a buffer to fill, plus the demand
 * that the string ends where the text does. A surrogate escape without its other half does not
 * stop the scan: the first one is noted in the result and decoding goes on. The encoder works
 * apart from the loop and escapes only quotes, backslashes and control characters, so text beyond
 * ASCII passes through unchanged.
 */
#include "core/tools/json_tokens/json_string_literal.h"

namespace tovik {

namespace {
int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}
}  // namespace

JsonStringScan scanJsonString(QStringView text, qsizetype start, QString* decoded) {
  JsonStringScan result;
  qsizetype j = start + 1;
  const qsizetype n = text.size();
  // A high surrogate escape waits for its low half, which must be the very next escape.
  qsizetype pendingHigh = -1;
  // Keeps the first position only; a later lone surrogate does not overwrite it.
  const auto unpaired = [&](qsizetype at) {
    if (result.loneSurrogateAt < 0) result.loneSurrogateAt = at;
  };
  while (true) {
    if (pendingHigh >= 0 && (j >= n || text[j] != u'\\' || j + 1 >= n || text[j + 1] != u'u')) {
      unpaired(pendingHigh);
      pendingHigh = -1;
    }
    if (j >= n) {
      result.errorOffset = n;
      result.error = "Unterminated string";
      return result;
    }
    const char16_t c = text[j].unicode();
    if (c == '"') {
      result.ok = true;
      result.end = j + 1;
      return result;
    }
    if (c < 0x20) {
      result.errorOffset = j;
      result.error = "Control character in string";
      return result;
    }
    if (c != '\\') {
      if (decoded) decoded->append(QChar(c));
      ++j;
      continue;
    }
    if (j + 1 >= n) {
      result.errorOffset = j;
      result.error = "Unterminated string";
      return result;
    }
    const char16_t e = text[j + 1].unicode();
    char16_t out = 0;
    switch (e) {
      case '"': out = '"'; break;
      case '\\': out = '\\'; break;
      case '/': out = '/'; break;
      case 'b': out = '\b'; break;
      case 'f': out = '\f'; break;
      case 'n': out = '\n'; break;
      case 'r': out = '\r'; break;
      case 't': out = '\t'; break;
      case 'u': {
        // The escape takes the six code units from j to j + 5, so j + 6 may equal n; the missing
        // closing quote is then reported on the next round.
        if (j + 6 > n) {
          result.errorOffset = j;
          result.error = "Invalid unicode escape";
          return result;
        }
        int value = 0;
        for (int k = 0; k < 4; ++k) {
          const int h = hexValue(text[j + 2 + k]);
          if (h < 0) {
            result.errorOffset = j + 2 + k;
            result.error = "Invalid unicode escape";
            return result;
          }
          value = value * 16 + h;
        }
        if (decoded) decoded->append(QChar(static_cast<char16_t>(value)));
        const bool high = value >= 0xD800 && value <= 0xDBFF;
        const bool low = value >= 0xDC00 && value <= 0xDFFF;
        if (low && pendingHigh < 0) unpaired(j);
        if (pendingHigh >= 0 && !low) unpaired(pendingHigh);
        pendingHigh = high ? j : -1;
        j += 6;
        continue;
      }
      default:
        result.errorOffset = j + 1;
        result.error = "Invalid escape";
        return result;
    }
    if (decoded) decoded->append(QChar(out));
    j += 2;
  }
}

std::optional<QString> decodeJsonStringLiteral(QStringView literal) {
  if (literal.isEmpty() || literal[0] != u'"') return std::nullopt;
  QString decoded;
  const JsonStringScan scan = scanJsonString(literal, 0, &decoded);
  // In "a"b the scan ends well at 3 but the size is 4, so the text is refused.
  if (!scan.ok || scan.end != literal.size()) return std::nullopt;
  return decoded;
}

QString encodeJsonStringContent(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar ch : value) {
    const char16_t c = ch.unicode();
    switch (c) {
      case '"': out += QStringLiteral("\\\""); break;
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\b': out += QStringLiteral("\\b"); break;
      case '\f': out += QStringLiteral("\\f"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      default:
        if (c < 0x20) {
          out += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
        } else {
          out += ch;
        }
    }
  }
  return out;
}

}  // namespace tovik
