#include "pages/shared/widgets/utf8_offsets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tovik {

namespace {

// Four UTF-16 code units at `p` are all ASCII.
bool asciiBlock(const char16_t* p) {
  std::uint64_t block;
  std::memcpy(&block, p, sizeof block);
  return (block & 0xFF80FF80FF80FF80ULL) == 0;
}

// The character starting at `i`: how many code units it spans and how many UTF-8 bytes it
// takes (a lone surrogate is written as U+FFFD, three bytes).
struct Character {
  qsizetype units;
  qsizetype bytes;
};

Character characterAt(const char16_t* p, qsizetype i, qsizetype size) {
  const char16_t unit = p[i];
  if (unit < 0x80) return {1, 1};
  if (unit < 0x800) return {1, 2};
  if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(p[i + 1])) return {2, 4};
  return {1, 3};
}

}  // namespace

Utf8Offsets::Utf8Offsets(const QString& text) : text_(text) {}

qsizetype Utf8Offsets::toUtf8(qsizetype utf16) const {
  const auto* p = reinterpret_cast<const char16_t*>(text_.constData());
  const qsizetype size = text_.size();
  const qsizetype limit = std::clamp<qsizetype>(utf16, 0, size);
  qsizetype i = 0;
  qsizetype bytes = 0;
  while (i < limit) {
    if (i + 4 <= limit && asciiBlock(p + i)) {
      i += 4;
      bytes += 4;
      continue;
    }
    const Character c = characterAt(p, i, size);
    if (i + c.units > limit) break;  // the offset falls inside a pair
    i += c.units;
    bytes += c.bytes;
  }
  return bytes;
}

qsizetype Utf8Offsets::toUtf16(qsizetype utf8) const {
  const auto* p = reinterpret_cast<const char16_t*>(text_.constData());
  const qsizetype size = text_.size();
  if (utf8 <= 0) return 0;
  qsizetype i = 0;
  qsizetype bytes = 0;
  while (i < size) {
    if (bytes + 4 <= utf8 && i + 4 <= size && asciiBlock(p + i)) {
      i += 4;
      bytes += 4;
      continue;
    }
    const Character c = characterAt(p, i, size);
    if (bytes + c.bytes > utf8) return i;  // inside this character, or exactly at its start
    i += c.units;
    bytes += c.bytes;
  }
  return size;
}

QByteArray Utf8Offsets::utf8() const {
  // Written here rather than by QString::toUtf8, which turns a lone surrogate into one byte.
  QByteArray out;
  out.reserve(text_.size());
  const auto* p = reinterpret_cast<const char16_t*>(text_.constData());
  const qsizetype size = text_.size();
  for (qsizetype i = 0; i < size;) {
    const Character c = characterAt(p, i, size);
    char32_t code = c.units == 2 ? QChar::surrogateToUcs4(p[i], p[i + 1]) : p[i];
    if (c.units == 1 && QChar::isSurrogate(code)) code = 0xFFFD;
    if (c.bytes == 1) {
      out.append(char(code));
    } else if (c.bytes == 2) {
      out.append(char(0xC0 | (code >> 6)));
      out.append(char(0x80 | (code & 0x3F)));
    } else if (c.bytes == 3) {
      out.append(char(0xE0 | (code >> 12)));
      out.append(char(0x80 | ((code >> 6) & 0x3F)));
      out.append(char(0x80 | (code & 0x3F)));
    } else {
      out.append(char(0xF0 | (code >> 18)));
      out.append(char(0x80 | ((code >> 12) & 0x3F)));
      out.append(char(0x80 | ((code >> 6) & 0x3F)));
      out.append(char(0x80 | (code & 0x3F)));
    }
    i += c.units;
  }
  return out;
}

}  // namespace tovik
