#pragma once

// Byte scans over megabytes of subscription text, eight bytes at a time. Each word test below is
// exact for "does the word hold such a byte" (a borrow can only mark bytes after a true match).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovik::corelib {

namespace plain_text_detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ull;

inline std::uint64_t load(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}
// High bit set in the word for some byte below n (n at most 0x80), or for a byte equal to c.
inline std::uint64_t below(std::uint64_t x, std::uint8_t n) { return (x - kOnes * n) & ~x; }
inline std::uint64_t equal(std::uint64_t x, char c) {
  const std::uint64_t y = x ^ (kOnes * static_cast<std::uint8_t>(c));
  return (y - kOnes) & ~y;
}

}  // namespace plain_text_detail

// The position of the first byte at or after i that a JSON string cannot hold as it is (a control
// character, the quote or the backslash), or the text's length; nonAscii is set when a byte of a
// multi-byte character comes before it. Request texts and replies run to megabytes: sixteen bytes
// at a time where the processor has the instructions for it, else eight.
inline std::size_t jsonStringStop(std::string_view text, std::size_t i, bool& nonAscii) {
  using namespace plain_text_detail;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // A byte is a control character when the larger of it and 0x1F (unsigned) is 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl);
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    if (_mm_movemask_epi8(stop) != 0) break;
    nonAscii |= _mm_movemask_epi8(v) != 0;
  }
#endif
  std::uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t x = load(text.data() + i);
    if (((below(x, 0x20) | equal(x, '"') | equal(x, '\\')) & kHigh) != 0) break;
    high |= x;
  }
  nonAscii |= (high & kHigh) != 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') break;
    nonAscii |= c >= 0x80;
  }
  return i;
}

// The C locale's white space, without a locale lookup per byte.
inline bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline std::string_view trimAsciiSpace(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Length of the longest prefix of printable ASCII without the quote and the backslash: bytes that
// stand for themselves inside a JSON string.
inline std::size_t plainJsonPrefix(std::string_view text) {
  using namespace plain_text_detail;
  const auto special = [](std::uint64_t x) {
    return ((below(x, 0x20) | equal(x, '"') | equal(x, '\\') | x) & kHigh) != 0;
  };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    if (special(load(text.data() + i))) break;
  }
  // The last few bytes as the word that ends the text, when that is all there is left.
  if (i < text.size() && text.size() >= 8 && i + 8 > text.size() && !special(load(text.data() + text.size() - 8))) {
    return text.size();
  }
  for (; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u >= 0x80 || u == '"' || u == '\\') break;
  }
  return i;
}

// Length of the prefix of ASCII text without control characters (0x7F counts as one), so the
// first byte that is a control character, a line break or tab, or part of a multi-byte character.
inline std::size_t printableAsciiPrefix(std::string_view text) {
  using namespace plain_text_detail;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t x = load(text.data() + i);
    if (((below(x, 0x20) | equal(x, 0x7F) | x) & kHigh) != 0) break;
  }
  for (; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u >= 0x7F) break;
  }
  return i;
}

// The character a one-letter JSON escape stands for ('n' for a line feed); 0 for \u escapes and
// letters that are no escape.
inline char simpleJsonEscape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

}  // namespace tovik::corelib
