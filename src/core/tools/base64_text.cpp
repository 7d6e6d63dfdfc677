#include "core/tools/base64_text.h"

namespace tovik {

QString toBase64Text(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t whole = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  QString text(static_cast<qsizetype>((whole + (rest ? 1 : 0)) * 4), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < whole; ++i, in += 3) {
    const unsigned triple = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
    *out++ = kAlphabet[(triple >> 18) & 0x3F];
    *out++ = kAlphabet[(triple >> 12) & 0x3F];
    *out++ = kAlphabet[(triple >> 6) & 0x3F];
    *out++ = kAlphabet[triple & 0x3F];
  }
  if (rest != 0) {
    const unsigned triple = (unsigned{in[0]} << 16) | (rest == 2 ? unsigned{in[1]} << 8 : 0u);
    *out++ = kAlphabet[(triple >> 18) & 0x3F];
    *out++ = kAlphabet[(triple >> 12) & 0x3F];
    *out++ = rest == 2 ? kAlphabet[(triple >> 6) & 0x3F] : u'=';
    *out++ = u'=';
  }
  return text;
}

}  // namespace tovik
