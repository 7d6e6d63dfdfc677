/*
 * Converts bytes to Bech32 text and back. Encoding regroups the bytes into 5-bit symbols and
 * appends six checksum symbols computed over the prefix and the data; decoding folds the case,
 * checks the same sum and regroups into bytes. Both directions share the symbol table, the prefix
 * expansion and the checksum function, so a change to one of these affects both.
 */
#include "bech32.h"

#include <cstdint>
#include <vector>

namespace tovik::corelib {

namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// The running checksum stays within 30 bits. The five bits shifted out at the top select which
// generator words are mixed back in.
std::uint32_t polymod(const std::vector<std::uint8_t>& values) {
  static constexpr std::uint32_t kGenerator[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t check = 1;
  for (std::uint8_t v : values) {
    std::uint32_t top = check >> 25;
    check = ((check & 0x1ffffff) << 5) ^ v;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) check ^= kGenerator[i];
    }
  }
  return check;
}

// Spreads the prefix over the checksum: the high three bits of each character, a zero, then the
// low five bits. "age" becomes 3 3 3 0 1 7 5.
std::vector<std::uint8_t> expandHrp(const std::string& hrp) {
  std::vector<std::uint8_t> out;
  for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) >> 5);
  out.push_back(0);
  for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) & 31);
  return out;
}

}  // namespace

std::string bech32Encode(const std::string& hrp, std::string_view bytes) {
  std::vector<std::uint8_t> data;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (char c : bytes) {
    accumulator = (accumulator << 8) | static_cast<std::uint8_t>(c);
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      data.push_back((accumulator >> bits) & 31);
    }
  }
  // Pads the last symbol with zero bits on the right. 32 bytes are 256 bits: 51 full symbols and
  // one bit left, which makes a 52nd.
  if (bits > 0) data.push_back((accumulator << (5 - bits)) & 31);
  std::vector<std::uint8_t> values = expandHrp(hrp);
  values.insert(values.end(), data.begin(), data.end());
  // Six zeros hold the place of the checksum; the final XOR with 1 makes the finished text sum to
  // 1, which bech32Decode tests for.
  values.insert(values.end(), 6, 0);
  std::uint32_t mod = polymod(values) ^ 1;
  std::string out = hrp + "1";
  for (std::uint8_t d : data) out += kCharset[d];
  for (int i = 0; i < 6; ++i) out += kCharset[(mod >> (5 * (5 - i))) & 31];
  return out;
}

std::optional<Bech32Data> bech32Decode(std::string_view text) {
  bool lower = false, upper = false;
  std::string folded;
  for (char c : text) {
    if (c < 33 || c > 126) return std::nullopt;
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') {
      upper = true;
      c = static_cast<char>(c - 'A' + 'a');
    }
    folded += c;
  }
  if (lower && upper) return std::nullopt;
  // The last "1" separates, because the prefix may contain that digit while the symbol table does
  // not. At least six symbols must follow it for the checksum.
  std::size_t separator = folded.rfind('1');
  if (separator == std::string::npos || separator == 0 || separator + 7 > folded.size()) return std::nullopt;
  Bech32Data result;
  result.hrp = folded.substr(0, separator);
  std::vector<std::uint8_t> data;
  for (std::size_t i = separator + 1; i < folded.size(); ++i) {
    const char* found = nullptr;
    for (const char* p = kCharset; *p; ++p) {
      if (*p == folded[i]) found = p;
    }
    if (found == nullptr) return std::nullopt;
    data.push_back(static_cast<std::uint8_t>(found - kCharset));
  }
  std::vector<std::uint8_t> values = expandHrp(result.hrp);
  values.insert(values.end(), data.begin(), data.end());
  if (polymod(values) != 1) return std::nullopt;
  data.resize(data.size() - 6);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::uint8_t d : data) {
    accumulator = (accumulator << 5) | d;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      result.bytes += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  // Five or more spare bits mean a superfluous symbol, and the padding must be zero.
  if (bits >= 5 || (accumulator & ((1u << bits) - 1)) != 0) return std::nullopt;
  return result;
}

}  // namespace tovik::corelib
