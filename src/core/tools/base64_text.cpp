/*
 * Encodes bytes as padded Base64 by splitting each group of three into two 12-bit halves and
 * looking each half up as a ready pair of characters in a table built at compile time. The last
 * one or two bytes are encoded apart from the loop.
 */
#include "core/tools/base64_text.h"

#include <array>
#include <cstring>

namespace tovik {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: a stored row's configuration is hundreds of bytes, and
// tens of thousands are encoded at once, two characters to a look-up.
using CharPair = std::array<char16_t, 2>;
constexpr std::array<CharPair, 4096> makePairs() {
  std::array<CharPair, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    pairs[i] = {static_cast<char16_t>(kAlphabet[i >> 6]), static_cast<char16_t>(kAlphabet[i & 0x3F])};
  }
  return pairs;
}
constexpr std::array<CharPair, 4096> kPairs = makePairs();

}  // namespace

QString toBase64Text(std::string_view bytes) {
  const std::size_t whole = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  // The text starts uninitialized, so the loop and the tail together must fill exactly this
  // length: 4 bytes give (1 + 1) * 4 = 8 characters.
  QString text(static_cast<qsizetype>((whole + (rest ? 1 : 0)) * 4), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < whole; ++i, in += 3) {
    // "Man" is 0x4D616E: the halves 0x4D6 and 0x16E give "TW" and "Fu".
    const unsigned triple = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
    std::memcpy(out, kPairs[triple >> 12].data(), sizeof(CharPair));
    std::memcpy(out + 2, kPairs[triple & 0xFFF].data(), sizeof(CharPair));
    out += 4;
  }
  if (rest != 0) {
    // The second byte is read only when it exists; a lone "M" gives "TQ==".
    const unsigned triple = (unsigned{in[0]} << 16) | (rest == 2 ? unsigned{in[1]} << 8 : 0u);
    *out++ = kAlphabet[(triple >> 18) & 0x3F];
    *out++ = kAlphabet[(triple >> 12) & 0x3F];
    *out++ = rest == 2 ? kAlphabet[(triple >> 6) & 0x3F] : u'=';
    *out++ = u'=';
  }
  return text;
}

}  // namespace tovik
