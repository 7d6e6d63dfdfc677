#include "base64.h"

#include "plain_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tovik::corelib {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t kNotBase64 = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kNotBase64;
  for (int i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(kStandard[i])] = static_cast<std::uint8_t>(i);
    table[static_cast<unsigned char>(kUrlSafe[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = makeTable();

// For each of the four places in a group of symbols, the symbol's bits moved to where they end up
// in the group's three bytes (byte k of the group in bits 8k..8k+7); kNotPlaced for any other byte,
// which no sum of symbols reaches.
constexpr std::uint32_t kNotPlaced = 0x01000000;

constexpr std::array<std::array<std::uint32_t, 256>, 4> makePlacedTables() {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (int c = 0; c < 256; ++c) {
    const std::uint32_t v = kTable[c];
    if (v == kNotBase64) {
      for (auto& table : tables) table[c] = kNotPlaced;
      continue;
    }
    tables[0][c] = v << 2;
    tables[1][c] = (v >> 4) | ((v & 0x0F) << 12);
    tables[2][c] = ((v >> 2) << 8) | ((v & 0x03) << 22);
    tables[3][c] = v << 16;
  }
  return tables;
}

constexpr auto kPlaced = makePlacedTables();

std::string encode(std::string_view bytes, const char* alphabet, bool padded) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                      static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (padded) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text, bool skipWhitespace) {
  // A byte that is no symbol fails the decoding wherever it stands; a text that is not Base64
  // (share links, a JSON document) shows one within its first bytes, before megabytes are set
  // aside for the result.
  for (const char c : text.substr(0, 256)) {
    if (kTable[static_cast<unsigned char>(c)] == kNotBase64 && c != '=' && !(skipWhitespace && isAsciiSpace(c))) {
      return std::nullopt;
    }
  }
  // Written through a pointer into a buffer of the largest possible size, cut to size at the end:
  // subscription bodies run to megabytes.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  char* write = out.data();
  const auto* read = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = read + text.size();
  std::uint32_t buffer = 0;
  int bits = 0;
  std::size_t symbols = 0;
  std::size_t padding = 0;
  while (read < end) {
    // Four symbols at a time while nothing but symbols follows: each symbol's bits are looked up
    // already in place, and the three bytes leave in one four-byte store (the fourth byte is
    // written over next, and the buffer has room for it).
    if (bits == 0 && padding == 0) {
      // Two groups at a time leave in one eight-byte store (the last two bytes written over
      // next; the buffer's size leaves room for them).
      if constexpr (std::endian::native == std::endian::little) {
        while (end - read >= 8) {
          const std::uint32_t a = kPlaced[0][read[0]] | kPlaced[1][read[1]] | kPlaced[2][read[2]] | kPlaced[3][read[3]];
          const std::uint32_t b = kPlaced[0][read[4]] | kPlaced[1][read[5]] | kPlaced[2][read[6]] | kPlaced[3][read[7]];
          if ((a | b) >= kNotPlaced) break;  // not a symbol
          const std::uint64_t both = a | (std::uint64_t{b} << 24);
          std::memcpy(write, &both, 8);
          write += 6;
          read += 8;
          symbols += 8;
        }
      }
      while (end - read >= 4) {
        const std::uint32_t n = kPlaced[0][read[0]] | kPlaced[1][read[1]] | kPlaced[2][read[2]] | kPlaced[3][read[3]];
        if (n >= kNotPlaced) break;  // not a symbol
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(write, &n, 4);
        } else {
          write[0] = static_cast<char>(n & 0xFF);
          write[1] = static_cast<char>((n >> 8) & 0xFF);
          write[2] = static_cast<char>((n >> 16) & 0xFF);
        }
        write += 3;
        read += 4;
        symbols += 4;
      }
      if (read == end) break;
    }
    const unsigned char c = *read++;
    if (skipWhitespace && isAsciiSpace(static_cast<char>(c))) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return std::nullopt;  // data after padding
    const std::uint8_t v = kTable[c];
    if (v == kNotBase64) return std::nullopt;
    ++symbols;
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *write++ = static_cast<char>((buffer >> bits) & 0xFF);
    }
    if (bits == 0) buffer = 0;
  }
  if (symbols % 4 == 1) return std::nullopt;
  if (padding > 0 && (symbols + padding) % 4 != 0) return std::nullopt;
  if (padding > 2) return std::nullopt;
  // Leftover bits must be zero, so that each text has one decoding.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

std::string encodeBase64(std::string_view bytes, bool padded) { return encode(bytes, kStandard, padded); }

std::string encodeBase64Url(std::string_view bytes, bool padded) { return encode(bytes, kUrlSafe, padded); }

std::size_t utf8CharacterLength(std::string_view text) {
  const auto c = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto d = static_cast<unsigned char>(text[k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (i < n) {
    // Plain ASCII, the common case, 32 bytes and then eight bytes at a time.
    while (i + 32 <= n) {
      std::uint64_t words[4];
      std::memcpy(words, text.data() + i, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & kHigh) != 0) break;
      i += 32;
    }
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kHigh) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8CharacterLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace tovik::corelib
