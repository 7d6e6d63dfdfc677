#include "json_writer.h"

#include <algorithm>
#include <charconv>

#include "base64.h"
#include "json_input.h"

namespace tovik::corelib {

void JsonWriter::grow(std::size_t n) {
  out_.reserve(std::max({used_ + n, out_.capacity() + out_.capacity() / 2, std::size_t{64 * 1024}}));
}

void JsonWriter::number(long long value) {
  separate();
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

namespace {

// The position of the first byte at or after i that a JSON string must escape (a control
// character, the quote or the backslash), or the text's length. Bytes of multi-byte characters
// pass a word at a time.
std::size_t escapeAt(std::string_view text, std::size_t i) {
  bool nonAscii = false;
  return jsonStringStop(text, i, nonAscii);
}

}  // namespace

void JsonWriter::escaped(std::string_view text, bool knownUtf8) {
  if (!knownUtf8 && !isValidUtf8(text)) {
    // Broken UTF-8 is replaced the way compactJson replaces it.
    put(compactJson(Json(std::string(text))));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  put('"');
  // Runs of bytes that stand for themselves (printable ASCII and, the text being valid UTF-8, the
  // bytes of multi-byte characters) are copied whole; a decoded body has one escape per line.
  std::size_t plainFrom = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    i = escapeAt(text, i);
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    put(text.substr(plainFrom, i - plainFrom));
    plainFrom = ++i;
    switch (c) {
      case '"': put("\\\""); break;
      case '\\': put("\\\\"); break;
      case '\b': put("\\b"); break;
      case '\f': put("\\f"); break;
      case '\n': put("\\n"); break;
      case '\r': put("\\r"); break;
      case '\t': put("\\t"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        put(std::string_view(escape, sizeof escape));
        break;
      }
    }
  }
  put(text.substr(plainFrom));
  put('"');
}

}  // namespace tovik::corelib
